/*
 * Expands a block's link masks into a series of full configurations and sends them to the unit
 * with pauses. Each configuration holds a value for every position, so the sender walks it from
 * first to last without knowing which positions are masters.
 */
#include "server/links.hpp"

#include <bit>
#include <thread>

#include "protocol/channel.hpp"
#include "server/fields.hpp"
#include "server/preset_push.hpp"
#include "server/route_pacing.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

// A group needs two bits: 0b0011 is one, while 0b0100 names a single channel and is not.
bool _is_group(long long mask) {
    return std::popcount(static_cast<unsigned long long>(mask)) >= 2;
}

}  // namespace

std::vector<std::vector<long long>> link_configurations(const std::vector<long long>& masks) {
    const std::size_t n = masks.size();
    std::vector<std::size_t> masters;
    for (std::size_t p = 0; p < n; ++p)
        if (_is_group(masks[p])) masters.push_back(p);
    if (masters.empty()) return {masks};

    std::vector<std::vector<long long>> configs;
    // Masks {3, 0, 12, 0} have masters 0 and 2. The first configuration is {3, 0, u2, u3}, where u
    // is the position's unlinked mask; the second is {3, 0, 12, 0}.
    for (std::size_t k = 1; k <= masters.size(); ++k) {
        std::vector<bool> active(n, false), covered(n, false);
        for (std::size_t m = 0; m < k; ++m) {
            const std::size_t master = masters[m];
            active[master] = true;
            // A shift by 64 or more is undefined, hence the second bound.
            for (std::size_t p = 0; p < n && p < 64; ++p)
                if ((static_cast<unsigned long long>(masks[master]) >> p) & 1u) covered[p] = true;
        }
        std::vector<long long> values(n);
        // Active is tested before covered, because a master whose mask includes its own bit is
        // covered too and would otherwise be sent as 0.
        for (std::size_t p = 0; p < n; ++p)
            values[p] = active[p] ? masks[p] : covered[p] ? 0 : unlinked_mask(static_cast<int>(p));
        configs.push_back(std::move(values));
    }
    return configs;
}

void push_block_links(DSPConnection& dsp, const std::vector<long long>& masks, long long base,
                      PushCounters& counters, const RoutePacing& t) {
    for (const auto& config : link_configurations(masks)) {
        for (std::size_t p = 0; p < config.size(); ++p) {
            const long long channel = base + static_cast<long long>(p);
            // A throw here leaves the commands already sent in place, and counters.link tells how
            // many there were.
            if (!dsp.set_link(channel, config[p]))
                throw RouteError("set_link on " + page_label_of(channel) + " was not sent");
            ++counters.link;
            std::this_thread::sleep_for(_is_group(config[p]) ? t.push_link_group_pause
                                                             : t.push_link_pause);
        }
        std::this_thread::sleep_for(t.push_link_config_pause);
    }
}

}  // namespace d73::server
