/*
 * Lays a sheet out on pages and returns it as PDF bytes by running one layout twice. sheet_pdf
 * turns the sections into text once; _pass then draws them to a surface that is thrown away, to
 * learn the page count, and again to a PDF stream with that count in the footers. Both runs must
 * break pages at the same places, so heights come from row counts and constants. Pages holds the
 * vertical position, the page number and the one text layout that all drawing shares; _table and
 * _plot draw at given coordinates and leave it to _section to move the position down.
 */
#include "sheet/pdf.hpp"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "sheet/filters.hpp"

namespace d73::sheet {
namespace {

// Lengths are in points, 72 to the inch, the unit of cairo's PDF surface. FOOTER is kept clear
// above the bottom margin: on letter paper content ends at 792 - 42 - 24 = 726.
constexpr double MARGIN = 42, FOOTER = 24;
constexpr double ROW = 12.5, PAD = 4, GAP = 10;
// PLOT_DB is half the vertical range: the axis runs from +18 to -18 dB. PLOT_H includes 12 points
// for the frequency labels, which leaves a frame 110 high.
constexpr double PLOT_MIN_W = 160, PLOT_MAX_W = 260, PLOT_H = 122, PLOT_DB = 18;
const char* const FONT = "DejaVu Sans 7.5";
const char* const FONT_BOLD = "DejaVu Sans Bold 7.5";
const char* const FONT_HEAD = "DejaVu Sans Bold 11";
const char* const FONT_TITLE = "DejaVu Sans Bold 16";
const char* const FONT_SMALL = "DejaVu Sans 6";

struct Size {
    double w, h;
};

Size _paper(Paper p) {
    return p == Paper::letter ? Size{612, 792} : Size{595.276, 841.89};
}

template <class T>
void _unref(T* object) {
    g_object_unref(object);
}

template <class T, void (*FREE)(T*)>
struct Freer {
    void operator()(T* p) const { FREE(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
template <class T>
using Object = std::unique_ptr<T, Freer<T, _unref<T>>>;
using Layout = Object<PangoLayout>;
using Font =
    std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;

// Cairo hands the PDF over in chunks, the last of them while the surface is being finished.
// `closure` is the output string, which therefore has to live until then.
cairo_status_t _append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

enum class Align { left, right, centre };

PangoLayout* _layout(cairo_t* cr, PangoContext* context) {
    pango_cairo_update_context(cr, context);
    return pango_layout_new(context);
}

// One pass over the document: draws it, or with a surface that keeps nothing, counts its
// pages for the footers of the pass that draws.
class Pages {
  public:
    // Members are initialised in the order they are declared, so context_ has to stay above
    // layout_, which is built from it. The sheet is held by reference and `cr` is not owned; both
    // must outlive this object.
    Pages(cairo_t* cr, PangoFontMap* fonts, const Sheet& sheet, int total)
        : cr_(cr),
          sheet_(sheet),
          size_(_paper(sheet.options.paper)),
          total_(total),
          context_(pango_font_map_create_context(fonts)),
          layout_(_layout(cr, context_.get())) {}

    double width() const { return size_.w - 2 * MARGIN; }
    double left() const { return MARGIN; }
    double y() const { return y_; }
    void down(double by) { y_ += by; }
    int page() const { return page_; }

    // The old page is closed before footer_name_ changes, so its footer still carries the section
    // it belongs to. page_ is 0 only before the first section, when there is nothing to close.
    void start_section(const std::string& footer_name) {
        if (page_ > 0) end_page();
        footer_name_ = footer_name;
        begin_page();
    }
    // A new page unless `height` fits below.
    void need(double height) {
        // The second test stops a block taller than a whole page from breaking again at the top of
        // a fresh one: it is drawn there and runs past the limit. On letter paper at y 700, a
        // height of 25 fits (725 against 726) and one of 27 moves to a new page.
        if (y_ + height > size_.h - MARGIN - FOOTER && y_ > MARGIN) {
            end_page();
            begin_page();
        }
    }
    // Only the footer is drawn here: cairo puts the last page out itself when the surface is
    // finished.
    void finish() {
        if (page_ > 0) footer();
    }

    // Text at (x, y); the width it takes.
    double text(double x, double y, const std::string& s, const char* font,
                Align align = Align::left, double box = 0) {
        // Measuring also loads the string into the shared layout, which the rest of this method
        // adjusts and shows, so no other measure() may come between.
        double tw = measure(s, font);
        // What does not fit its box loses its middle rather than run over the next.
        if (box > 0 && tw > box) {
            pango_layout_set_width(layout_.get(), static_cast<int>(box * PANGO_SCALE));
            pango_layout_set_ellipsize(layout_.get(), PANGO_ELLIPSIZE_MIDDLE);
            tw = box;
        }
        // With no box, `right` ends the text at x and `centre` centres it on x. A cut text counts
        // as wide as its box, so it starts at x under each alignment.
        double at = x;
        if (align == Align::right) at = x + box - tw;
        if (align == Align::centre) at = x + (box - tw) / 2;
        cairo_move_to(cr_, at, y);
        pango_cairo_show_layout(cr_, layout_.get());
        return tw;
    }
    // Lays the text out, ready to show; its width.
    double measure(const std::string& s, const char* font) {
        const Font desc(pango_font_description_from_string(font));
        pango_layout_set_font_description(layout_.get(), desc.get());
        // The layout is shared, so the width and ellipsis left by a cut text are cleared first;
        // otherwise the next text would be measured as cut too. Pango counts in units of
        // 1/PANGO_SCALE, hence the division at the end.
        pango_layout_set_width(layout_.get(), -1);
        pango_layout_set_ellipsize(layout_.get(), PANGO_ELLIPSIZE_NONE);
        pango_layout_set_text(layout_.get(), s.c_str(), -1);
        int w = 0, h = 0;
        pango_layout_get_size(layout_.get(), &w, &h);
        return static_cast<double>(w) / PANGO_SCALE;
    }

    cairo_t* cr() { return cr_; }

  private:
    void begin_page() {
        ++page_;
        y_ = MARGIN;
    }
    void end_page() {
        footer();
        cairo_show_page(cr_);
    }
    void footer() {
        const double fy = size_.h - MARGIN + 6;
        cairo_set_source_rgb(cr_, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr_, 0.5);
        cairo_move_to(cr_, MARGIN, fy - 4);
        cairo_line_to(cr_, size_.w - MARGIN, fy - 4);
        cairo_stroke(cr_);
        cairo_set_source_rgb(cr_, 0.25, 0.25, 0.25);
        const std::string show = sheet_.options.show.empty() ? "No show" : sheet_.options.show;
        const std::string number =
            "Page " + std::to_string(page_) + " of " + std::to_string(total_);
        // The page number goes first because its width decides the room left for the show and
        // section name.
        const double number_w = text(MARGIN, fy, number, FONT, Align::right, width());
        text(MARGIN, fy, show + " · " + footer_name_, FONT, Align::left,
             width() - number_w - 2 * GAP);
        cairo_set_source_rgb(cr_, 0, 0, 0);
    }

    cairo_t* cr_;
    const Sheet& sheet_;
    Size size_;
    int total_;
    Object<PangoContext> context_;
    Layout layout_;
    int page_ = 0;
    double y_ = MARGIN;
    std::string footer_name_;
};

// The whole string must parse: "-12.5" counts as a number, while "1:4" stops at the colon and
// counts as text.
bool _number(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// Numbers stand to the right, texts to the left; "not read" does not decide.
std::vector<bool> _right(const Table& t) {
    std::vector<bool> right(t.head.size(), false);
    for (std::size_t c = 0; c < t.head.size(); ++c) {
        bool any = false, all = true;
        for (const auto& row : t.rows) {
            if (c >= row.size() || row[c] == NOT_READ) continue;
            any = true;
            all = all && _number(row[c]);
        }
        // A column without a single read value stays left, and so does a first column of row
        // labels, even when the labels are numbers such as 1, 2, 3.
        right[c] = any && all && !(c == 0 && t.labelled_rows);
    }
    return right;
}

std::vector<double> _columns(Pages& pages, const Table& t) {
    std::vector<double> w(t.head.size(), 0);
    for (std::size_t c = 0; c < t.head.size(); ++c) {
        w[c] = pages.measure(t.head[c], FONT_BOLD);
        for (const auto& row : t.rows)
            if (c < row.size()) w[c] = std::max(w[c], pages.measure(row[c], FONT));
        w[c] += 2 * PAD;
    }
    return w;
}

// One row for the title, one for the head, then the data rows and a gap: a table with one data row
// takes 12.5 * 3 + 10 = 47.5. _table does not report its height, so this has to change together
// with what it draws.
double _table_height(const Table& t) {
    return ROW * (2 + static_cast<double>(t.rows.size())) + GAP;
}

double _sum(const std::vector<double>& w) {
    double total = 0;
    for (double c : w) total += c;
    return total;
}

// Narrows the widest columns, and only them, until the table fits `max_w`.
void _fit(std::vector<double>& w, double max_w) {
    if (w.empty() || _sum(w) <= max_w) return;
    // From the narrowest up, a column below an equal share of the remaining room keeps its width,
    // and the others share what is left. For widths 30, 50 and 120 in 150, the share is 50, then
    // (150 - 30) / 2 = 60, then 150 - 80 = 70, so only the 120 shrinks, to 70. Sorting a copy
    // keeps `w` in column order.
    std::vector<double> sorted = w;
    std::sort(sorted.begin(), sorted.end());
    double narrower = 0;  // the columns below the cap, whole
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const double cap = (max_w - narrower) / static_cast<double>(sorted.size() - i);
        if (cap <= sorted[i]) {
            for (double& c : w) c = std::min(c, cap);
            return;
        }
        narrower += sorted[i];
    }
}

// A table's width as its cells ask.
double _natural_width(Pages& pages, const Table& t) {
    return _sum(_columns(pages, t));
}

// The table's title, its head on a grey band and its rows.
void _table(Pages& pages, const Table& t, double x, double y, double max_w) {
    auto w = _columns(pages, t);
    const auto right = _right(t);
    _fit(w, max_w);
    cairo_t* cr = pages.cr();
    cairo_set_source_rgb(cr, 0, 0, 0);
    pages.text(x, y, t.title, FONT_BOLD);
    y += ROW;
    double sum = 0;
    for (double c : w) sum += c;
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_rectangle(cr, x, y, sum, ROW);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    double cx = x;
    for (std::size_t c = 0; c < t.head.size(); ++c) {
        pages.text(cx + PAD, y + 1.5, t.head[c], FONT_BOLD, right[c] ? Align::right : Align::left,
                   w[c] - 2 * PAD);
        cx += w[c];
    }
    y += ROW;
    cairo_set_line_width(cr, 0.3);
    for (const auto& row : t.rows) {
        cx = x;
        for (std::size_t c = 0; c < row.size() && c < w.size(); ++c) {
            if (row[c] == NOT_READ) cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
            pages.text(cx + PAD, y + 1.5, row[c], FONT, right[c] ? Align::right : Align::left,
                       w[c] - 2 * PAD);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cx += w[c];
        }
        y += ROW;
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + sum, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
}

void _plot(Pages& pages, const std::optional<Plot>& plot, double x, double y, double width) {
    cairo_t* cr = pages.cr();
    pages.text(x, y, "Response (dB)", FONT_BOLD);
    y += ROW;
    const double L = x + 20, T = y, W = width - 20, H = PLOT_H - 12;
    // Frequency runs on a log scale: 20 Hz falls on L, 20 kHz on L + W, and 200 Hz a third of the
    // way, as log 10 / log 1000 = 1/3. Level runs downwards: +18 dB at T, 0 dB 55 points lower,
    // -18 dB at T + H.
    const auto fx = [&](double f) { return L + W * std::log(f / F_MIN) / std::log(F_MAX / F_MIN); };
    const auto fy = [&](double db) { return T + H * (PLOT_DB - db) / (2 * PLOT_DB); };
    cairo_set_line_width(cr, 0.3);
    for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
        cairo_move_to(cr, fx(f), T);
        cairo_line_to(cr, fx(f), T + H);
        cairo_stroke(cr);
        // A narrow plot labels the decades only, so the labels stay apart.
        const bool decade = f == 20 || f == 100 || f == 1000 || f == 10000;
        if (W < 200 && !decade) continue;
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        const std::string label = f >= 1000 ? std::to_string(static_cast<int>(f / 1000)) + "k"
                                            : std::to_string(static_cast<int>(f));
        pages.text(fx(f) - 10, T + H + 1, label, FONT_SMALL, Align::centre, 20);
    }
    for (double db = -PLOT_DB; db <= PLOT_DB; db += 6) {
        cairo_set_source_rgb(cr, db == 0 ? 0.55 : 0.82, db == 0 ? 0.55 : 0.82,
                             db == 0 ? 0.55 : 0.82);
        cairo_move_to(cr, L, fy(db));
        cairo_line_to(cr, L + W, fy(db));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        pages.text(x, fy(db) - 4, (db > 0 ? "+" : "") + std::to_string(static_cast<int>(db)),
                   FONT_SMALL, Align::right, 17);
    }
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, L, T, W, H);
    cairo_stroke(cr);
    if (!plot) {
        const std::string why = "EQ not read: no curve";
        const double tw = pages.measure(why, FONT);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, L + (W - tw) / 2 - PAD, T + H / 2 - 6, tw + 2 * PAD, ROW);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
        pages.text(L, T + H / 2 - 5, why, FONT, Align::centre, W);
        cairo_set_source_rgb(cr, 0, 0, 0);
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, L, T, W, H);
    cairo_clip(cr);
    const auto& axis = response_axis();
    // cairo_line_to without a current point only moves there, so the cleared path needs no
    // separate start. With `b`, the two levels are added point by point: 3 dB of EQ and -24 dB of
    // crossover are drawn at -21.
    const auto curve = [&](const std::vector<double>& a, const std::vector<double>* b) {
        cairo_new_path(cr);
        for (std::size_t i = 0; i < axis.size() && i < a.size(); ++i) {
            // Far below the axis a curve only needs to leave the frame.
            const double db = std::max(a[i] + (b && i < b->size() ? (*b)[i] : 0), -4 * PLOT_DB);
            cairo_line_to(cr, fx(axis[i]), fy(db));
        }
        cairo_stroke(cr);
    };
    if (!plot->xover_db.empty()) {
        const double dash[] = {3, 2};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_source_rgb(cr, 0.85, 0.45, 0.1);
        cairo_set_line_width(cr, 0.8);
        curve(plot->xover_db, nullptr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_set_source_rgb(cr, 0.05, 0.25, 0.6);
    cairo_set_line_width(cr, 1.3);
    curve(plot->eq_db, plot->xover_db.empty() ? nullptr : &plot->xover_db);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// Has to add up to what _section moves down for one channel, or a channel could be split between
// pages or sent to a new one needlessly. The plot takes 122 + 25 = 147, so it sets the height of
// the EQ row up to eight bands (135), and the table does from nine (147.5). `tables` must hold at
// least four entries.
double _channel_height(const ChannelPart& ch) {
    // heading; the channel table; the EQ table beside the plot; the two dynamics tables
    const double eq = std::max(_table_height(ch.tables[1]), PLOT_H + 2 * ROW);
    return 18 + _table_height(ch.tables[0]) + eq + _table_height(ch.tables[2]) +
           _table_height(ch.tables[3]) + GAP;
}

void _section(Pages& pages, const SectionContent& c) {
    pages.start_section(c.heading);
    const double x = pages.left(), w = pages.width();
    pages.text(x, pages.y(), c.heading, FONT_TITLE, Align::left, w);
    pages.down(26);
    _table(pages, c.title_block, x, pages.y(), w);
    pages.down(_table_height(c.title_block));
    if (!c.unread.empty()) {
        // In three columns, as many rows as the list takes.
        pages.need(2 * ROW);
        pages.text(x, pages.y(), "Values not read", FONT_BOLD);
        pages.down(ROW);
        const std::size_t per_row = 3;
        for (std::size_t i = 0; i < c.unread.size(); i += per_row) {
            pages.need(ROW);
            // Set after need(), since a page break draws a footer and leaves the colour black.
            cairo_set_source_rgb(pages.cr(), 0.75, 0.1, 0.1);
            for (std::size_t k = 0; k < per_row && i + k < c.unread.size(); ++k)
                pages.text(x + static_cast<double>(k) * w / per_row, pages.y(), c.unread[i + k],
                           FONT);
            cairo_set_source_rgb(pages.cr(), 0, 0, 0);
            pages.down(ROW);
        }
        pages.down(GAP);
    }
    for (const auto& ch : c.channels) {
        // Room for the whole channel is asked for once, before its heading. Nothing further down
        // in this loop may call need(), or the channel could break in the middle.
        pages.need(_channel_height(ch));
        cairo_t* cr = pages.cr();
        cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
        pages.text(x, pages.y(), ch.heading, FONT_HEAD, Align::left, w);
        pages.down(18);
        _table(pages, ch.tables[0], x, pages.y(), w);
        pages.down(_table_height(ch.tables[0]));
        // The EQ table as wide as it asks, the plot in what is left beside it.
        const double eq_w = std::min(_natural_width(pages, ch.tables[1]), w - PLOT_MIN_W - GAP);
        _table(pages, ch.tables[1], x, pages.y(), eq_w);
        _plot(pages, ch.plot, x + eq_w + 2 * GAP, pages.y(),
              std::min(w - eq_w - 2 * GAP, PLOT_MAX_W));
        pages.down(std::max(_table_height(ch.tables[1]), PLOT_H + 2 * ROW));
        for (std::size_t t = 2; t < ch.tables.size(); ++t) {
            _table(pages, ch.tables[t], x, pages.y(), w);
            pages.down(_table_height(ch.tables[t]));
        }
        pages.down(GAP);
    }
    for (const auto& t : c.unit_tables) {
        pages.need(_table_height(t));
        _table(pages, t, x, pages.y(), w);
        pages.down(_table_height(t));
    }
}

// One pass; the number of pages it made.
int _pass(const Sheet& sheet, const std::vector<SectionContent>& contents, std::string* out,
          int total) {
    const Size size = _paper(sheet.options.paper);
    // Pages break by the fixed heights of rows and tables, never by the widths of texts, so
    // the counting pass may draw where nothing is kept.
    Surface surface(out ? cairo_pdf_surface_create_for_stream(_append, out, size.w, size.h)
                        : cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    if (out) {
        cairo_pdf_surface_set_metadata(
            surface.get(), CAIRO_PDF_METADATA_TITLE,
            ("Setup sheet" +
             (sheet.options.show.empty() ? std::string() : " · " + sheet.options.show))
                .c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                       ("D73 control " + sheet.options.version).c_str());
    }
    Context cr(cairo_create(surface.get()));
    int pages_made = 0;
    {
        // A font map of the sheet's own: the default one would stay for the life of every
        // request thread that ever drew a sheet.
        const Object<PangoFontMap> fonts(pango_cairo_font_map_new());
        Pages pages(cr.get(), fonts.get(), sheet, total);
        for (std::size_t i = 0; i < sheet.sections.size(); ++i) _section(pages, contents[i]);
        pages.finish();
        pages_made = pages.page();
    }
    // The text objects are gone by the end of the block above. The context goes next, and
    // finishing the surface then pushes the remaining bytes into `out`; only after that does the
    // status cover the whole document.
    cr.reset();
    cairo_surface_finish(surface.get());
    if (const auto status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("the PDF could not be made: ") +
                                 cairo_status_to_string(status));
    return pages_made;
}

}  // namespace

std::string sheet_pdf(const Sheet& sheet) {
    if (sheet.sections.empty()) throw std::invalid_argument("a sheet needs at least one unit");
    std::vector<SectionContent> contents;
    for (const auto& s : sheet.sections) contents.push_back(section_content(s, sheet.options));
    // The total is not known yet, so the counting pass prints 0 in footers that are thrown away.
    // `contents` is made once and serves both passes, which keeps their page breaks alike.
    const int total = _pass(sheet, contents, nullptr, 0);
    std::string bytes;
    _pass(sheet, contents, &bytes, total);
    return bytes;
}

}  // namespace d73::sheet
