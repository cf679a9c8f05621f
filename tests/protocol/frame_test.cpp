#include "protocol/frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hex_bytes.hpp"

namespace d73 {
namespace {

using test::concat;
using test::from_hex;
using ::testing::HasSubstr;

struct FrameCase {
    const char* what;
    long long cmd;
    std::vector<long long> data;
    const char* frame;
};

TEST(BuildPacket, WorkedFrames) {
    const FrameCase cases[] = {
        {"keep-alive", 0x40, {}, "10 02 00 01 01 40 10 03 41"},
        {"ready", 0x12, {}, "10 02 00 01 01 12 10 03 13"},
        // The data byte 0x10 stands once, right before the end marker: no stuffing.
        {"block 16 request", 0x27, {0x10}, "10 02 00 01 02 27 10 10 03 35"},
        {"0x56 with 1181", 0x56, {0x00, 0x9D, 0x04}, "10 02 00 01 04 56 00 9D 04 10 03 CB"},
        {"two 0x10 data bytes", 0x27, {0x10, 0x10}, "10 02 00 01 03 27 10 10 10 03 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(build_packet(c.cmd, c.data), from_hex(c.frame));
        Bytes as_bytes(c.data.begin(), c.data.end());
        EXPECT_EQ(build_packet(c.cmd, ByteView(as_bytes)), from_hex(c.frame));
    }
}

TEST(BuildPacket, LongestFrameHasLenFF) {
    for (bool byte_overload : {false, true}) {
        SCOPED_TRACE(byte_overload ? "byte data" : "integer data");
        std::vector<long long> data(MAX_DATA, 0x10);
        Bytes raw(MAX_DATA, 0x10);
        Bytes f = byte_overload ? build_packet(0x33, ByteView(raw)) : build_packet(0x33, data);
        ASSERT_EQ(f.size(), MAX_DATA + 9);
        EXPECT_EQ(f[4], 0xFF);
        EXPECT_EQ(f[5], 0x33);
        EXPECT_EQ(f[f.size() - 3], 0x10);
        EXPECT_EQ(f[f.size() - 2], 0x03);
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i + 1 < f.size(); ++i) sum ^= f[i];
        EXPECT_EQ(f.back(), sum);
    }
}

TEST(BuildPacket, RefusesWhatDoesNotFitAByte) {
    struct Bad {
        const char* what;
        long long cmd;
        std::vector<long long> data;
        const char* named;
    };
    const Bad cases[] = {
        {"command 256", 256, {}, "256"},
        {"negative command", -1, {}, "-1"},
        {"data value 256", 0x20, {256}, "256"},
        {"negative data value", 0x20, {1, -5}, "-5"},
        {"255 data bytes", 0x20, std::vector<long long>(255, 0), "255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            build_packet(c.cmd, c.data);
            ADD_FAILURE() << "no error";
        } catch (const ProtocolError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.named));
        }
    }
    Bytes too_long(255, 0);
    EXPECT_THROW(build_packet(0x20, ByteView(too_long)), ProtocolError);
    EXPECT_THROW(build_packet(300, ByteView(Bytes{})), ProtocolError);
}

// A name reply for index 3 carrying "Preset Three  ", with a deliberately wrong LEN,
// a missing end marker and a bogus checksum: none of that is looked at.
const Bytes NAME_REPLY =
    from_hex("10 02 01 00 77 29 03 50 72 65 73 65 74 20 54 68 72 65 65 20 20 99");

TEST(LooseReplyMatch, NameReply) {
    struct Case {
        const char* what;
        Bytes run;
        std::uint8_t index;
        std::optional<std::string> name;
    };
    const Bytes noise = from_hex("00 10 02 10 03 aa");
    const Case cases[] = {
        {"whole reply", NAME_REPLY, 3, "Preset Three  "},
        {"after other bytes", concat({noise, NAME_REPLY}), 3, "Preset Three  "},
        {"other index", NAME_REPLY, 4, std::nullopt},
        {"cut inside the name", Bytes(NAME_REPLY.begin(), NAME_REPLY.begin() + 12), 3, "Prese"},
        // j = length - 9 is the last position tried: two name bytes remain.
        {"last position tried", Bytes(NAME_REPLY.begin(), NAME_REPLY.begin() + 9), 3, "Pr"},
        {"one byte too short", Bytes(NAME_REPLY.begin(), NAME_REPLY.begin() + 8), 3, std::nullopt},
        {"empty run", Bytes{}, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = find_name_reply(c.run, c.index);
        ASSERT_EQ(got.has_value(), c.name.has_value());
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.name);
        }
    }
}

TEST(LooseReplyMatch, FirstNameMatchWins) {
    Bytes second = NAME_REPLY;
    second[7] = 'Q';
    auto got = find_name_reply(concat({NAME_REPLY, second}), 3);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0], 'P');
}

Bytes _block_reply(std::uint8_t index, std::uint8_t fill, std::size_t block_bytes = 50) {
    // Source and LEN are wrong on purpose; the loose match does not examine them.
    Bytes f = {0x10, 0x02, 0x07, 0x00, 0x00, 0x24, index};
    f.insert(f.end(), block_bytes, fill);
    if (block_bytes == 50) f.insert(f.end(), {0x10, 0x03, 0x00});
    return f;
}

TEST(LooseReplyMatch, BlockReply) {
    struct Case {
        const char* what;
        Bytes run;
        std::uint8_t index;
        std::optional<Bytes> block;
    };
    const Bytes whole = _block_reply(5, 0xA5);
    const Bytes short_one = _block_reply(5, 0x11, 4);
    // LEN is never used: a short reply takes its 50 bytes from whatever follows it.
    Bytes spill(4, 0x11);
    spill.insert(spill.end(), whole.begin(), whole.begin() + 46);
    const Case cases[] = {
        {"whole reply", whole, 5, Bytes(STATE_BLOCK_LEN, 0xA5)},
        {"block ends the run", Bytes(whole.begin(), whole.end() - 3), 5,
         Bytes(STATE_BLOCK_LEN, 0xA5)},
        {"other index", whole, 6, std::nullopt},
        {"one block byte missing", _block_reply(5, 0xA5, 49), 5, std::nullopt},
        {"short reply spills into the next", concat({short_one, whole}), 5, spill},
        {"first of two complete", concat({_block_reply(5, 0x11), _block_reply(5, 0x22)}), 5,
         Bytes(STATE_BLOCK_LEN, 0x11)},
        // The first match is incomplete; a later position is not tried.
        {"incomplete first match", concat({from_hex("00 00"), _block_reply(5, 0x33, 45)}), 5,
         std::nullopt},
        {"short run", from_hex("10 02 01 00 34 24 05 00 00 00"), 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_block_reply(c.run, c.index), c.block);
    }
}

Bytes _broadcast(std::uint8_t index, const Bytes& block) {
    Bytes f(BROADCAST_HEADER, BROADCAST_HEADER + 6);
    f.push_back(index);
    f.insert(f.end(), block.begin(), block.end());
    return f;  // closing bytes are never examined
}

TEST(ExactHeaderMatch, BroadcastsScanPastEachMatch) {
    // Block 1's data itself holds a broadcast header; it must not be taken as a frame.
    Bytes tricky(STATE_BLOCK_LEN, 0x01);
    std::copy(BROADCAST_HEADER, BROADCAST_HEADER + 6, tricky.begin() + 10);
    const Bytes plain(STATE_BLOCK_LEN, 0x02);
    Bytes run = concat({from_hex("10 02 01 00 34"), _broadcast(1, tricky), from_hex("10 03 ff"),
                        _broadcast(40, plain), _broadcast(7, plain)});
    run.pop_back();  // the last frame is one byte short: not taken

    auto got = find_broadcasts(run);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].index, 1);
    EXPECT_EQ(got[0].block, tricky);
    EXPECT_EQ(got[1].index, 40);  // indices of 32 and above are the caller's to skip
    EXPECT_EQ(got[1].block, plain);

    EXPECT_TRUE(find_broadcasts(Bytes{}).empty());
}

Bytes _meter_reply(std::uint8_t fill, std::size_t data_bytes = METER_DATA_LEN) {
    Bytes f(METER_HEADER, METER_HEADER + 6);
    f.insert(f.end(), data_bytes, fill);
    return f;
}

TEST(ExactHeaderMatch, LastMeterReply) {
    struct Case {
        const char* what;
        Bytes run;
        std::optional<std::uint8_t> fill;
    };
    Bytes wrong_source = _meter_reply(0x33);
    wrong_source[2] = 0x00;
    Bytes wrong_len = _meter_reply(0x33);
    wrong_len[4] = 0x2C;
    const Case cases[] = {
        {"exactly 48 bytes", _meter_reply(0x33), 0x33},
        {"with trailer", concat({_meter_reply(0x33), from_hex("10 03 00")}), 0x33},
        {"47 bytes", _meter_reply(0x33, METER_DATA_LEN - 1), std::nullopt},
        {"last of two", concat({_meter_reply(0x11), _meter_reply(0x22)}), 0x22},
        // A newer reply still arriving hides the older complete one.
        {"newer incomplete", concat({_meter_reply(0x11), _meter_reply(0x22, 10)}), std::nullopt},
        {"source not 0x01", wrong_source, std::nullopt},
        {"LEN not 0x2B", wrong_len, std::nullopt},
        {"header only", Bytes(METER_HEADER, METER_HEADER + 6), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = find_last_meter_reply(c.run);
        ASSERT_EQ(got.has_value(), c.fill.has_value());
        if (got) {
            EXPECT_EQ(*got, Bytes(METER_DATA_LEN, *c.fill));
        }
    }
}

// Runs of random bytes drawn mostly from the bytes the patterns look for, so that partial
// and overlapping headers are common. Under the sanitizers this catches any read past the
// run; the results must keep their fixed sizes.
TEST(ReplySearches, RandomRunsStayInBounds) {
    const std::uint8_t alphabet[] = {0x10, 0x02, 0x01, 0x00, 0x29, 0x24,
                                     0x34, 0x2B, 0x40, 0x03, 0x07};
    std::mt19937 gen(73);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> length(0, 160);
    for (int round = 0; round < 3000; ++round) {
        const Bytes run = [&] {
            Bytes r(length(gen));
            for (auto& b : r) b = alphabet[pick(gen)];
            return r;
        }();
        // Exact-size copy so that ASan sees the run's true end.
        auto heap = std::make_unique<std::uint8_t[]>(run.size());
        std::copy(run.begin(), run.end(), heap.get());
        const ByteView view(heap.get(), run.size());
        if (auto name = find_name_reply(view, 0x07)) {
            EXPECT_LE(name->size(), 14u);
        }
        if (auto block = find_block_reply(view, 0x07)) {
            EXPECT_EQ(block->size(), STATE_BLOCK_LEN);
        }
        for (const auto& b : find_broadcasts(view)) {
            EXPECT_EQ(b.block.size(), STATE_BLOCK_LEN);
        }
        if (auto meter = find_last_meter_reply(view)) {
            EXPECT_EQ(meter->size(), METER_DATA_LEN);
        }
    }
}

}  // namespace
}  // namespace d73
