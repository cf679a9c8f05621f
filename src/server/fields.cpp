/*
 * Reads typed fields from a JSON request body and turns failures into route errors that name the
 * field. Readers without a fallback go through require, those with one through find, and both
 * forms share one converter per type. A fallback replaces only an absent field; a present value
 * that cannot be converted still throws.
 */
#include "server/fields.hpp"

namespace d73::server {
namespace {

std::string _named(std::string_view field, std::string_view problem) {
    return "field '" + std::string(field) + "': " + std::string(problem);
}

long long _integer(const json& value, std::string_view field) {
    try {
        return to_integer(value);
    } catch (const ValueRefused& e) {
        throw RouteError(_named(field, e.what()));
    }
}

double _number(const json& value, std::string_view field) {
    try {
        return to_number(value);
    } catch (const ValueRefused& e) {
        throw RouteError(_named(field, e.what()));
    }
}

// A refused switch is a BadRequest, while refused numbers and texts are plain RouteErrors, so
// callers that tell the two apart depend on this.
bool _switch(const json& value, std::string_view field) {
    try {
        return to_truth(value);
    } catch (const ValueRefused& e) {
        throw BadRequest(_named(field, e.what()));
    }
}

}  // namespace

// Nothing is converted to text: the number 5 is refused, not read as "5".
std::string to_text(const json& value, std::string_view field) {
    if (!value.is_string()) throw RouteError(_named(field, "not text"));
    return value.get<std::string>();
}

// The pointer leads into body and is valid only while body lives unchanged. Null means the field
// is absent; a field holding JSON null gives a pointer to that value.
const json* find(const json& body, std::string_view field) {
    if (!body.is_object()) throw RouteError("request body is not a JSON object");
    const auto it = body.find(std::string(field));
    return it == body.end() ? nullptr : &*it;
}

// Returns a reference into body, so a caller that keeps it must not pass a temporary.
const json& require(const json& body, std::string_view field) {
    const json* v = find(body, field);
    if (!v) throw RouteError("missing field '" + std::string(field) + "'");
    return *v;
}

long long int_field(const json& body, std::string_view field) {
    return _integer(require(body, field), field);
}
// The fallback does not cover a body that is no object: find throws for that first.
long long int_field(const json& body, std::string_view field, long long fallback) {
    const json* v = find(body, field);
    return v ? _integer(*v, field) : fallback;
}
double num_field(const json& body, std::string_view field) {
    return _number(require(body, field), field);
}
double num_field(const json& body, std::string_view field, double fallback) {
    const json* v = find(body, field);
    return v ? _number(*v, field) : fallback;
}
bool truth_field(const json& body, std::string_view field) {
    return _switch(require(body, field), field);
}
bool truth_field(const json& body, std::string_view field, bool fallback) {
    const json* v = find(body, field);
    return v ? _switch(*v, field) : fallback;
}
std::string text_field(const json& body, std::string_view field) {
    return to_text(require(body, field), field);
}
std::string text_field(const json& body, std::string_view field, std::string fallback) {
    const json* v = find(body, field);
    return v ? to_text(*v, field) : fallback;
}

}  // namespace d73::server
