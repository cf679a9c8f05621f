#include "osc/message.hpp"

#include <cstring>
#include <limits>
#include <memory>

#include <lo/lo.h>

namespace d73::osc {
namespace {

struct Free {
    void operator()(lo_message m) const { lo_message_free(m); }
};
using Owned = std::unique_ptr<std::remove_pointer_t<lo_message>, Free>;

char _tag(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i >= std::numeric_limits<std::int32_t>::min() &&
                       *i <= std::numeric_limits<std::int32_t>::max()
                   ? 'i'
                   : 'h';
    if (std::holds_alternative<float>(v)) return 'f';
    if (std::holds_alternative<double>(v)) return 'd';
    if (std::holds_alternative<std::string>(v)) return 's';
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 'T' : 'F';
    return 'N';
}

}  // namespace

std::optional<Message> decode(ByteView bytes) {
    if (bytes.empty() || bytes[0] != '/') return std::nullopt;
    // The library reads its input through a non-const pointer; it gets a copy.
    Bytes copy(bytes.begin(), bytes.end());
    int result = 0;
    Owned m(lo_message_deserialise(copy.data(), copy.size(), &result));
    if (!m || result != 0) return std::nullopt;
    Message out;
    out.path = reinterpret_cast<const char*>(copy.data());
    const char* types = lo_message_get_types(m.get());
    lo_arg** argv = lo_message_get_argv(m.get());
    const int argc = lo_message_get_argc(m.get());
    for (int k = 0; k < argc; ++k) {
        // The library packs its arguments as the wire does, 4-byte aligned: copy each value
        // out rather than read it through the 8-byte union. T, F and N have no bytes at all.
        const auto* raw = reinterpret_cast<const unsigned char*>(argv[k]);
        const auto read = [raw](auto value) {
            std::memcpy(&value, raw, sizeof value);
            return value;
        };
        switch (types[k]) {
            case LO_INT32:
                out.args.emplace_back(std::int64_t{read(std::int32_t{})});
                break;
            case LO_INT64:
                out.args.emplace_back(std::int64_t{read(std::int64_t{})});
                break;
            case LO_FLOAT:
                out.args.emplace_back(read(float{}));
                break;
            case LO_DOUBLE:
                out.args.emplace_back(read(double{}));
                break;
            case LO_STRING:
            case LO_SYMBOL:
                out.args.emplace_back(std::string(reinterpret_cast<const char*>(raw)));
                break;
            case LO_TRUE:
                out.args.emplace_back(true);
                break;
            case LO_FALSE:
                out.args.emplace_back(false);
                break;
            case LO_NIL:
                out.args.emplace_back(Nil{});
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

Bytes encode(const Message& message) {
    Owned m(lo_message_new());
    for (const Value& v : message.args) {
        switch (_tag(v)) {
            case 'i':
                lo_message_add_int32(m.get(), static_cast<std::int32_t>(std::get<std::int64_t>(v)));
                break;
            case 'h':
                lo_message_add_int64(m.get(), std::get<std::int64_t>(v));
                break;
            case 'f':
                lo_message_add_float(m.get(), std::get<float>(v));
                break;
            case 'd':
                lo_message_add_double(m.get(), std::get<double>(v));
                break;
            case 's':
                lo_message_add_string(m.get(), std::get<std::string>(v).c_str());
                break;
            case 'T':
                lo_message_add_true(m.get());
                break;
            case 'F':
                lo_message_add_false(m.get());
                break;
            default:
                lo_message_add_nil(m.get());
        }
    }
    std::size_t size = lo_message_length(m.get(), message.path.c_str());
    Bytes out(size);
    lo_message_serialise(m.get(), message.path.c_str(), out.data(), &size);
    out.resize(size);
    return out;
}

std::string type_tags(const Message& message) {
    std::string tags;
    for (const Value& v : message.args) tags += _tag(v);
    return tags;
}

}  // namespace d73::osc
