#pragma once
// A unit's scenes as the data folder keeps them: one JSON file per unit with the kinds a
// recall protects and each scene's scope, channels, write protection and values (the image
// as hex, with the places it never read).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plan/scene.hpp"

namespace d73::plan {

struct SceneBook {
    std::vector<Kind> protected_kinds{std::begin(PROTECTED_BY_DEFAULT),
                                      std::end(PROTECTED_BY_DEFAULT)};
    std::vector<Scene> scenes;
    std::vector<std::string> stored;  // when each scene was stored, UTC
    std::string recalled;             // the scene a plan last recalled; empty: none
};

nlohmann::ordered_json scene_book_json(const SceneBook& book);
// Throws std::runtime_error naming what is wrong; an empty text is an empty book.
SceneBook scene_book_from_json(const std::string& text);

}  // namespace d73::plan
