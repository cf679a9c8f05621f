#pragma once
// The one error type of the preset-file layer: a file that cannot be read, decoded or
// patched, or a value the file cannot hold.

#include <stdexcept>

namespace d73 {

struct PrsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace d73
