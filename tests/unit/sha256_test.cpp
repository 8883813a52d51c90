/*
 * Checks SHA-256 against known digests and checks that feeding the bytes in pieces changes
 * nothing. The one-call sha256() serves as the reference: the first two tests tie it to fixed
 * digests, and the last compares the update() and finish() path with it. Lengths and piece sizes
 * are chosen around the 64-byte block, where buffering and padding change their course.
 */
#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace veyra {
namespace {

std::string hex(const Sha256Digest& digest) {
    std::string text;
    for (const std::uint8_t byte : digest) {
        // Two digits and the terminating zero. The 02 in the format keeps a leading zero, so byte
        // 0x0a gives "0a"; without it the text would come out shorter than 64 digits.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Bytes 0, 1, 2, ... 250, 0, 1, ...: no two blocks alike, so a misplaced block shows.
std::string counting_bytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes += static_cast<char>(i % 251);
    }
    return bytes;
}

TEST(Sha256, GivesTheStandardDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The million letters fill exactly 15625 blocks, so the padding gets a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.size() << " bytes";
    }
}

// The padding takes a second block when fewer than 9 bytes of the last one are free.
TEST(Sha256, PadsCorrectlyAroundTheBlockBoundaries) {
    struct Case {
        std::size_t length;
        const char* digest;
    };
    // Padding needs one marker byte and eight bytes for the length. 55 bytes leave exactly 9 free
    // and fit into one block, 56 leave 8 and need a second; 119 and 120 repeat this one block
    // later.
    const Case cases[] = {
        {55, "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {56, "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        {64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {65, "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        {119, "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
        {120, "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"},
        {128, "471fb943aa23c511f6f72f8d1652d9c880cfa392ad80503120547703e56a2be5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(sha256(counting_bytes(c.length))), c.digest) << c.length << " bytes";
    }
}

TEST(Sha256, GivesTheSameDigestWhateverPiecesTheBytesComeIn) {
    const std::string bytes = counting_bytes(1000);
    const Sha256Digest whole = sha256(bytes);
    for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 999u}) {
        Sha256 hash;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // substr shortens the last piece to what is left: with 999 the second piece is a
            // single byte.
            hash.update(std::string_view(bytes).substr(at, piece));
        }
        EXPECT_EQ(hash.finish(), whole) << "pieces of " << piece;
    }
}

}  // namespace
}  // namespace veyra
