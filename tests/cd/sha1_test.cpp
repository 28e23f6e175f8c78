/*
 * Checks Sha1 against known digests, with the message passed whole and in pieces, and with the
 * hardware flag off and on. The digest must not depend on how the input is divided or on which
 * code computes it.
 */
#include "cd/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace kel::cd {
namespace {

// A piece of 0 would loop forever. An empty message makes no update call at all.
std::string digest_in_pieces(const std::string& message, size_t piece, bool hardware) {
    Sha1 sha(hardware);
    for (size_t at = 0; at < message.size(); at += piece)
        sha.update(message.data() + at, std::min(piece, message.size() - at));
    return sha.hexDigest();
}

TEST(Sha1Test, DigestsOfReferenceMessages) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // Padding needs 9 bytes, so 55 is the longest message that still fits one 64-byte block and 56
    // is the first to need a second.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // The portable code, and the processor's SHA instructions where it has them.
    for (bool hardware : {false, true}) {
        for (const Case& c : cases) {
            // The extra 1 keeps the piece above 0 for the empty message.
            EXPECT_EQ(digest_in_pieces(c.message, c.message.size() + 1, hardware), c.digest)
                << c.message.size() << (hardware ? " hardware" : "");
            for (size_t piece : {size_t(1), size_t(63), size_t(2352)})
                EXPECT_EQ(digest_in_pieces(c.message, piece, hardware), c.digest)
                    << c.message.size() << " in pieces of " << piece
                    << (hardware ? " hardware" : "");
        }
    }
}

} // namespace
} // namespace kel::cd
