#pragma once
// The seed template shipped as resources/00_base.prs: a complete preset with a neutral
// setting, from which every saved preset inherits the bytes the format leaves open.

#include "protocol/frame.hpp"

namespace d73::tools {

Bytes make_base_preset();

}  // namespace d73::tools
