#pragma once
// The fields of a request, read by the rule of prs/json_values.hpp. A refused value throws
// RouteError naming the field (BadRequest for text given as a truth value), so nothing is
// sent for it.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "prs/json_values.hpp"

namespace d73::server {

using json = nlohmann::json;

// The one error type of the server layer: a request that cannot be carried out.
struct RouteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A request whose field holds the wrong kind of value: answered 400, never 500.
struct BadRequest : RouteError {
    using RouteError::RouteError;
};

// Strings only.
std::string to_text(const json& value, std::string_view field);

// The field of a request object, or RouteError "missing field 'x'".
const json& require(const json& body, std::string_view field);
// The field when present, else none.
const json* find(const json& body, std::string_view field);

long long int_field(const json& body, std::string_view field);
long long int_field(const json& body, std::string_view field, long long fallback);
double num_field(const json& body, std::string_view field);
double num_field(const json& body, std::string_view field, double fallback);
// A switch of a request: true/false, a number (0 false) or null (false); text is refused
// with BadRequest.
bool truth_field(const json& body, std::string_view field);
bool truth_field(const json& body, std::string_view field, bool fallback);
std::string text_field(const json& body, std::string_view field);
std::string text_field(const json& body, std::string_view field, std::string fallback);

}  // namespace d73::server
