#pragma once
// Building JSON records with fixed, distinct keys: members are appended in order into room
// made beforehand, with none of the look-ups that operator[] makes.

#include <cstddef>
#include <utility>

#include <nlohmann/json.hpp>

namespace d73::json_build {

inline nlohmann::ordered_json object_of(std::size_t n) {
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    obj.get_ref<nlohmann::ordered_json::object_t&>().reserve(n);
    return obj;
}

inline nlohmann::ordered_json array_of(std::size_t n) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    arr.get_ref<nlohmann::ordered_json::array_t&>().reserve(n);
    return arr;
}

template <class V>
void put(nlohmann::ordered_json& obj, const char* key, V&& value) {
    obj.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(key, std::forward<V>(value));
}

}  // namespace d73::json_build
