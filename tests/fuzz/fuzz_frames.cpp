// Fuzz entry for what reads the unit's bytes: the reply recognisers, the broadcast and
// meter finders, the receive buffer and the meter decode. Any bytes give an answer of the
// promised shape, never a read beyond the run.

#include <cstddef>
#include <cstdint>

#include "protocol/frame.hpp"
#include "session/meters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const d73::ByteView run(data, size);
    const std::uint8_t index = size ? data[0] : 0;

    if (const auto name = d73::find_name_reply(run, index); name && name->size() > 14)
        __builtin_trap();
    if (const auto block = d73::find_block_reply(run, index);
        block && block->size() != d73::STATE_BLOCK_LEN)
        __builtin_trap();
    for (const auto& b : d73::find_broadcasts(run))
        if (b.block.size() != d73::STATE_BLOCK_LEN) __builtin_trap();
    if (const auto meter = d73::find_last_meter_reply(run);
        meter && meter->size() != d73::METER_DATA_LEN)
        __builtin_trap();

    // The receive buffer fed in two pieces keeps only its newest bytes.
    d73::Bytes buffer;
    d73::append_received(buffer, run.first(size / 2));
    d73::append_received(buffer, run.subspan(size / 2));
    if (buffer.size() > d73::RXBUF_KEEP) __builtin_trap();

    if (const auto meters = d73::parse_meters(buffer)) {
        for (double v : meters->inputs)
            if (!(v >= 0 && v <= 100)) __builtin_trap();
        for (double v : meters->outputs)
            if (!(v >= 0 && v <= 100)) __builtin_trap();
        for (int v : meters->limactive)
            if (v != 0 && v != 1) __builtin_trap();
    }
    return 0;
}
