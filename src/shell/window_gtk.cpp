/*
 * Opens the GTK window, runs the start work on a worker thread and swaps the connecting view for a
 * WebKit page when a URL comes back. run_desktop first settles whether this process may run at
 * all, then enters the main loop, whose activate signal builds the window and starts the worker.
 * The worker's results come back as heap-allocated Step and Page records posted through
 * g_idle_add; the callbacks on the main loop read and delete them. One Ui, on run_desktop's stack,
 * is shared by the callbacks. Closing the window goes through _on_delete, which may ask a question
 * first.
 */
#include "shell/window_gtk.hpp"

#include <iostream>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/instance_lock.hpp"

namespace d73::shell {
namespace {

constexpr const char* PROGRAM = "d73-desktop";

// Filled in stages: `run` and `app` before the main loop, the widgets in _on_activate.
// `connecting` and `bar` are null again once the page has taken the view's place, so code that
// runs later must test them.
struct Ui {
    const DesktopRun* run = nullptr;
    GtkApplication* app = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* connecting = nullptr;
    GtkProgressBar* bar = nullptr;
};

// Work handed from the worker thread to the window's loop.
struct Step {
    Ui* ui;
    int done, total;
};
struct Page {
    Ui* ui;
    std::optional<std::string> url;
};

// Asks by connecting, so it blocks until the bus answers or fails. The failure's reason is
// dropped, since the caller needs only yes or no; the unref gives back the reference
// g_bus_get_sync handed out.
bool _session_bus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!bus) return false;
    g_object_unref(bus);
    return true;
}

gboolean _show_step(gpointer data) {
    const auto* step = static_cast<Step*>(data);
    // The bar is gone once the page shows; a step that runs after that is only freed.
    if (step->ui->bar) {
        // The cast keeps the division from truncating: 3 of 12 gives 0.25, where integers would
        // give 0.
        gtk_progress_bar_set_fraction(step->ui->bar, static_cast<double>(step->done) / step->total);
        const std::string text =
            std::to_string(step->done) + " of " + std::to_string(step->total) + " requests";
        gtk_progress_bar_set_text(step->ui->bar, text.c_str());
    }
    // The step is freed here, so the source must be removed too: kept, it would run again on freed
    // memory.
    delete step;
    return G_SOURCE_REMOVE;
}

// A file the page saves (a setup sheet, an EQ text) goes where the user says, through the
// desktop's own save dialog; cancelled, nothing is written.
gboolean _decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    Ui* ui = static_cast<Ui*>(data);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Save", GTK_WINDOW(ui->window), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    // g_get_user_special_dir may answer null when no documents folder is set up; the home folder
    // stands in.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    gtk_file_chooser_set_current_folder(files, documents ? documents : g_get_home_dir());
    gtk_file_chooser_set_current_name(files, suggested ? suggested : "download");
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* uri = gtk_file_chooser_get_uri(files);
        webkit_download_set_allow_overwrite(download, TRUE);  // the dialog asked already
        webkit_download_set_destination(download, uri);
        g_free(uri);
    } else {
        webkit_download_cancel(download);
    }
    g_object_unref(chooser);
    return TRUE;
}

// decide-destination belongs to the single download, so it is connected anew for each one; `data`
// passes the Ui on for the dialog's parent.
void _on_download(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(_decide_destination), data);
}

gboolean _show_page(gpointer data) {
    const auto* page = static_cast<Page*>(data);
    Ui* ui = page->ui;
    // Without a URL the connecting view stays, with the reason in its bar and its Cancel button
    // still there to quit.
    if (!page->url) {
        gtk_progress_bar_set_text(ui->bar, "The control server could not start on this computer.");
    } else {
        // Removing the view drops the window's reference and with it the box and the bar inside,
        // so both pointers are cleared at once; _show_step tests `bar`.
        gtk_container_remove(GTK_CONTAINER(ui->window), ui->connecting);
        ui->connecting = nullptr;
        ui->bar = nullptr;
        GtkWidget* view = webkit_web_view_new();
        g_signal_connect(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)), "download-started",
                         G_CALLBACK(_on_download), ui);
        gtk_container_add(GTK_CONTAINER(ui->window), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page->url->c_str());
        gtk_widget_show_all(ui->window);
    }
    delete page;
    return G_SOURCE_REMOVE;
}

// `markup` is parsed as Pango markup, so text from elsewhere must be escaped by the caller first,
// as _connecting_view does with the address.
GtkWidget* _label(const char* markup, const char* style_class = nullptr) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    if (style_class) gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
    return label;
}

GtkWidget* _connecting_view(Ui* ui) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(box, 460, -1);

    gtk_box_pack_start(GTK_BOX(box),
                       _label("<span size='x-large' weight='bold'>Varizi FIR DSP D73</span>"),
                       FALSE, FALSE, 0);
    gchar* address = g_markup_printf_escaped("Connecting to the unit at <b>%s</b>",
                                             ui->run->unit_address.c_str());
    gtk_box_pack_start(GTK_BOX(box), _label(address), FALSE, FALSE, 0);
    g_free(address);

    ui->bar = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_progress_bar_set_show_text(ui->bar, TRUE);
    gtk_progress_bar_set_text(ui->bar, "Opening the connection");
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(ui->bar), FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(box),
        _label("The unit answers its setup requests one by one; this takes about 25 seconds.",
               "dim-label"),
        FALSE, FALSE, 0);

    GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancel");
    gtk_widget_set_halign(cancel, GTK_ALIGN_CENTER);
    // Swapped, so that g_application_quit gets the application, not the button, as its first
    // argument; `app` must therefore be set before the view is built. Quitting this way sends no
    // delete-event, so _on_delete asks nothing.
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(g_application_quit), ui->app);
    gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 8);
    return box;
}

// GTK's own response ids are negative, so these positive ones cannot be mistaken for Cancel or a
// dismissed dialog.
enum Answer { CLOSE = 1, SWITCH_OFF = 2 };

// One question in a dialog over the window: Cancel first, focused and the default, so a
// stray Enter or Escape keeps the window open.
int _ask(GtkWidget* window, const std::string& text, bool offer_switch_off) {
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), CLOSING_TITLE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    if (offer_switch_off) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Close and _leave it on", CLOSE);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "_Switch it off and close", SWITCH_OFF);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "C_lose", CLOSE);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_widget_set_can_default(cancel, TRUE);
    gtk_widget_grab_default(cancel);
    gtk_widget_grab_focus(cancel);
    // Runs a nested main loop until an answer comes. Escape or the dialog's close button gives a
    // negative id, which _on_delete takes as staying open.
    const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer;
}

// TRUE keeps the window open.
gboolean _on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
    const Ui* ui = static_cast<Ui*>(data);
    if (!ui->run->closing) return FALSE;
    const auto question = ui->run->closing();
    if (!question) return FALSE;
    const int answer = _ask(window, question->text, question->offer_switch_off);
    if (answer == CLOSE) return FALSE;
    if (answer != SWITCH_OFF) return TRUE;
    // Runs on the window's loop, so the window does not react until it returns. Empty failures let
    // the window close; otherwise a second question, without the switch-off button, decides.
    const std::string failures = ui->run->switch_off ? ui->run->switch_off() : std::string();
    if (failures.empty()) return FALSE;
    // Said, not hidden: the unit may still be playing.
    return _ask(window, "The generator could not be switched off: " + failures, false) == CLOSE
               ? FALSE
               : TRUE;
}

void _on_activate(GtkApplication* app, gpointer data) {
    Ui* ui = static_cast<Ui*>(data);
    // A second start of the program lands here in the first one.
    if (ui->window) {
        gtk_window_present(GTK_WINDOW(ui->window));
        return;
    }
    const WindowOptions& o = ui->run->window;
    ui->window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(ui->window), o.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(ui->window), o.width, o.height);
    gtk_window_set_resizable(GTK_WINDOW(ui->window), TRUE);
    GdkGeometry hints{};
    hints.min_width = o.min_width;
    hints.min_height = o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(ui->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    g_signal_connect(ui->window, "delete-event", G_CALLBACK(_on_delete), ui);
    ui->connecting = _connecting_view(ui);
    gtk_container_add(GTK_CONTAINER(ui->window), ui->connecting);
    gtk_widget_show_all(ui->window);

    // The process ends when the window closes; the worker needs no joining.
    std::thread([ui] {
        // `start` runs off the main loop, and GTK may be called only from there, so both results
        // are posted with g_idle_add, which other threads may call. Each `new` is matched by the
        // delete in its callback.
        auto url = ui->run->start([ui](int done, int total) {
            g_idle_add(_show_step, new Step{ui, done, total});
        });
        g_idle_add(_show_page, new Page{ui, std::move(url)});
    }).detach();
}

// The refusal where a user who started the program from a menu sees it.
void _refuse_in_dialog(const std::string& text) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                               "%s", "The data folder is in use");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), REFUSAL_TITLE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace

int run_desktop(const DesktopRun& run) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "d73-desktop: cannot open a window (no display)\n";
        return 1;
    }
    // The page is dark; the connecting view before it matches.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    // The launcher's icon on the window too; from a build or an install under another
    // prefix, the theme finds it through the tree's own share/icons.
    if (!run.icon_dir.empty())
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), run.icon_dir.c_str());
    gtk_window_set_default_icon_name(APP_ID);
    // With a session bus the application id keeps one program per user session; without
    // one, a lock in the data folder does.
    const bool bus = _session_bus();
    GtkApplication* app =
        gtk_application_new(APP_ID, bus ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    // Registering decides which process is the first, so it must come before the is_remote test
    // below.
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
        std::cerr << "d73-desktop: " << (error ? error->message : "cannot register the application")
                  << "\n";
        g_clear_error(&error);
        return 1;
    }
    if (g_application_get_is_remote(G_APPLICATION(app))) {
        g_application_activate(G_APPLICATION(app));
        std::cout << "d73-desktop is already running; its window was brought to the front."
                  << std::endl;
        return 0;
    }
    // One controlling program per data folder: another desktop without a shared session
    // bus, or a bare server, may hold it.
    LockHolder holder;
    // Taken after the remote test: a second start in the same session would otherwise meet the
    // first one's lock and be refused rather than raise its window. `lock` stays in scope until
    // the main loop returns.
    auto lock = InstanceLock::acquire(run.data_dir, PROGRAM, &holder);
    if (!lock) {
        const std::string text = refusal_text(PROGRAM, run.data_dir, holder);
        std::cerr << text << "\n";
        _refuse_in_dialog(text);
        return 1;
    }

    Ui ui;
    ui.run = &run;
    ui.app = app;
    g_signal_connect(app, "activate", G_CALLBACK(_on_activate), &ui);
    return g_application_run(G_APPLICATION(app), 0, nullptr);
}

}  // namespace d73::shell
