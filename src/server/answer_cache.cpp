#include "server/answer_cache.hpp"

namespace d73::server {

std::shared_ptr<const std::string> AnswerCache::get(std::uint64_t version,
                                                    const std::function<std::string()>& make) {
    {
        std::lock_guard lock(mutex_);
        if (text_ && version_ == version) return text_;
    }
    auto text = std::make_shared<const std::string>(make());
    std::lock_guard lock(mutex_);
    // Of two makers racing, the one of the later version stays.
    if (!text_ || version >= version_) {
        text_ = text;
        version_ = version;
    }
    return text;
}

}  // namespace d73::server
