#pragma once
// What this computer knows of the unit a request names, for the page: read it whole, set
// one section.

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

// {"address", "version", "known": {section: value, ...}}
nlohmann::ordered_json api_known(AppContext& ctx, const nlohmann::json& body);
// {"section", "value"} (null removes the section), with "base" the version the page last
// read: ok true with the new version; saved false and an error when the file could not be
// written (the value holds until the program ends); conflict true with the record as it is
// (version, known) when it moved past base.
nlohmann::ordered_json api_known_set(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
