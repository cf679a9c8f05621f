#pragma once
// Conversions of request fields: what a JSON value may hold for each kind of argument.
// A refused value throws RouteError naming the field, so nothing is sent for it.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// Whole part of a number, 1/0 for true/false, or a string holding a whole decimal number.
// NaN, infinities and values beyond the integer range are refused.
long long to_integer(const json& value, std::string_view field);
// A finite number, 1/0 for true/false, or a string holding a decimal number.
double to_number(const json& value, std::string_view field);
// The usual truthiness: 0, "", null, [] and {} are false, anything else true.
bool to_truth(const json& value);
// A request's switch: booleans, numbers (0 false) and null (false) as above; a string is
// refused with BadRequest, since "false" would otherwise switch the thing on.
bool to_switch(const json& value, std::string_view field);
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
bool truth_field(const json& body, std::string_view field);
bool truth_field(const json& body, std::string_view field, bool fallback);
std::string text_field(const json& body, std::string_view field);
std::string text_field(const json& body, std::string_view field, std::string fallback);

}  // namespace d73::server
