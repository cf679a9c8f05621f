/*
 * Converts a unit's scene book to JSON and back. Writing turns each scene's values into a
 * fixed-size memory image in hex, next to the paths of the places not known; reading decodes the
 * image and rebuilds the known marks from those paths. Both directions must agree on the key
 * names. A malformed text ends in a std::runtime_error, so no half-read book is returned.
 */
#include "plan/scene_file.hpp"

#include <stdexcept>

#include "common/hex.hpp"

namespace d73::plan {
namespace {

using ojson = nlohmann::ordered_json;

ojson _kinds(const std::vector<Kind>& kinds) {
    ojson list = ojson::array();
    for (const Kind k : kinds) list.push_back(kind_name(k));
    return list;
}

// One unknown name or non-string entry refuses the whole list rather than being skipped, so a
// protected kind cannot vanish unnoticed.
std::vector<Kind> _kinds_of(const nlohmann::json& list) {
    if (!list.is_array()) throw std::runtime_error("the kinds must be a list");
    std::vector<Kind> kinds;
    for (const auto& v : list) {
        const auto k = v.is_string() ? kind_from_name(v.get<std::string>()) : std::nullopt;
        if (!k) throw std::runtime_error("not a kind of parameter: " + v.dump());
        kinds.push_back(*k);
    }
    return kinds;
}

// Takes both cases of hex digit; -1 marks any other character.
int _nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::array<std::uint8_t, STATE_IMAGE_LEN> _image_of(const std::string& text) {
    std::array<std::uint8_t, STATE_IMAGE_LEN> image{};
    // Two characters per byte. The exact length is checked first, which keeps the indexing below
    // within the text.
    if (text.size() != 2 * image.size())
        throw std::runtime_error("a scene's image must be " + std::to_string(image.size()) +
                                 " bytes");
    for (std::size_t k = 0; k < image.size(); ++k) {
        const int hi = _nibble(text[2 * k]), lo = _nibble(text[2 * k + 1]);
        if (hi < 0 || lo < 0) throw std::runtime_error("a scene's image is not hex");
        // "3F" gives 3 * 16 + 15 = 63.
        image[k] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return image;
}

}  // namespace

ojson scene_book_json(const SceneBook& book) {
    ojson scenes = ojson::array();
    // Goes by index because stored runs parallel to scenes; a scene without an entry there gets an
    // empty time.
    for (std::size_t k = 0; k < book.scenes.size(); ++k) {
        const Scene& s = book.scenes[k];
        // Starts from zeros, so any byte patch_preset does not write has a defined value in the
        // file.
        std::array<std::uint8_t, STATE_IMAGE_LEN> image{};
        patch_preset(s.values, image);
        scenes.push_back({{"name", s.name},
                          {"stored", k < book.stored.size() ? book.stored[k] : std::string()},
                          {"scope", _kinds(s.scope)},
                          {"channels", s.channels},
                          {"write_protected", s.write_protected},
                          {"unread", unread_of(s.known).paths},
                          {"image", hex(image)}});
    }
    return {{"protected", _kinds(book.protected_kinds)},
            {"recalled", book.recalled},
            {"scenes", std::move(scenes)}};
}

SceneBook scene_book_from_json(const std::string& text) {
    SceneBook book;
    // A unit without saved scenes gets a book with the default protected kinds, not an empty list
    // of them.
    if (text.empty()) return book;
    try {
        const auto j = nlohmann::json::parse(text);
        // Keys read with at() are required and throw when missing; "recalled" and "stored" use
        // value() and fall back to an empty string.
        book.protected_kinds = _kinds_of(j.at("protected"));
        book.recalled = j.value("recalled", std::string());
        for (const auto& s : j.at("scenes")) {
            Scene scene;
            scene.name = s.at("name").get<std::string>();
            scene.scope = _kinds_of(s.at("scope"));
            scene.channels = s.at("channels").get<std::vector<std::string>>();
            scene.write_protected = s.at("write_protected").get<bool>();
            // The file lists what was not read, so an empty list stands for a scene known in full.
            scene.known = known_from_paths(s.at("unread").get<std::vector<std::string>>());
            const auto image = _image_of(s.at("image").get<std::string>());
            scene.values = decode_preset(ByteView(image.data(), image.size()));
            book.scenes.push_back(std::move(scene));
            // Pushed together with its scene, even when empty, so that index k means the same
            // scene in both lists.
            book.stored.push_back(s.value("stored", std::string()));
        }
    } catch (const nlohmann::json::exception& e) {
        // The JSON library's exceptions do not derive from std::runtime_error, so they are turned
        // into one here. The errors thrown by _kinds_of and _image_of already are and pass through
        // with their own text.
        throw std::runtime_error(std::string("the scenes file cannot be read: ") + e.what());
    }
    return book;
}

}  // namespace d73::plan
