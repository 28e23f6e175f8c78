/*
 * Expands one compressed CD hunk into raw frames, each 2352 sector bytes followed by 96 subcode
 * bytes. decompress splits the input into a sector part and a subcode part, and the helpers of
 * Impl decode each into its own scratch buffer. Every helper must fill its output exactly, or the
 * hunk counts as damaged. Only when both parts are decoded are they interleaved into dst, and
 * frames marked in the leading bitmap get their sync and parity rebuilt. FLAC input has neither
 * bitmap nor length field, so its subcode is found from the place where the FLAC decoder stopped.
 */
#include "cd/chd_codecs.h"

#include "cd/cd_ecc.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>

namespace kel::cd {

std::string fourcc_text(uint32_t tag) {
    std::string s;
    // High byte first, the order in which fourcc() packs the characters: 0x63647A6C gives "cdzl".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((tag >> shift) & 0xFF);
        // Bytes from 0x80 up become '?' whether char is signed (negative, below 32) or unsigned
        // (above 126).
        s.push_back(c >= 32 && c <= 126 ? c : '?');
    }
    return s;
}

bool is_cd_codec(uint32_t tag) {
    return tag == kCodecCdZlib || tag == kCodecCdLzma || tag == kCodecCdFlac || tag == kCodecCdZstd;
}

namespace {

constexpr uint32_t kFlacHeaderBytes = 4 + 4 + 34; // "fLaC", block header, STREAMINFO

// FLAC stream fed from memory: the made-up header first, then the hunk's bytes.
struct FlacInput {
    uint8_t header[kFlacHeaderBytes];
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    // Runs over header and data as one stream, so a value from kFlacHeaderBytes on lies in data.
    size_t position = 0; // in header + data
    uint8_t* out = nullptr;
    size_t outSamples = 0; // stereo pairs wanted
    size_t doneSamples = 0;
    bool failed = false;

    size_t totalBytes() const { return kFlacHeaderBytes + dataBytes; }
};

// Serves the header and the hunk's bytes as one continuous stream. A request may straddle the
// seam: at position 40 with 10 bytes wanted, the loop copies 2 header bytes, then 8 from the start
// of data.
FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        size_t* bytes, void* user) {
    auto* in = static_cast<FlacInput*>(user);
    size_t left = in->totalBytes() - in->position;
    if (left == 0 || *bytes == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t n = *bytes < left ? *bytes : left;
    for (size_t i = 0; i < n;) {
        size_t pos = in->position + i;
        if (pos < kFlacHeaderBytes) {
            size_t take = kFlacHeaderBytes - pos;
            if (take > n - i) take = n - i;
            std::memcpy(buffer + i, in->header + pos, take);
            i += take;
        } else {
            std::memcpy(buffer + i, in->data + (pos - kFlacHeaderBytes), n - i);
            i = n;
        }
    }
    in->position += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC needs this callback to answer FLAC__stream_decoder_get_decode_position, which flacExact
// uses to find the end of the audio. It reports the bytes handed out so far; the library itself
// subtracts what it has buffered but not yet decoded.
FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                        void* user) {
    *offset = static_cast<FlacInput*>(user)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// Stores one decoded block as interleaved stereo. The format is checked on every block because the
// block's own header, not the made-up STREAMINFO, says what was decoded. doneSamples never passes
// outSamples, so the subtraction cannot wrap and a block too large for the rest of out is refused
// before anything is written.
FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* user) {
    auto* in = static_cast<FlacInput*>(user);
    const uint32_t n = frame->header.blocksize;
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
        n > in->outSamples - in->doneSamples) {
        in->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    uint8_t* p = in->out + in->doneSamples * 4;
    for (uint32_t i = 0; i < n; ++i) {
        // Sample values are 16-bit; the image keeps them high byte first.
        uint16_t l = uint16_t(buffer[0][i]);
        uint16_t r = uint16_t(buffer[1][i]);
        p[0] = uint8_t(l >> 8);
        p[1] = uint8_t(l);
        p[2] = uint8_t(r >> 8);
        p[3] = uint8_t(r);
        p += 4;
    }
    in->doneSamples += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC may carry on after an error such as a lost sync or a bad checksum, so the error is
// recorded here and the decode loop gives up on it.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
    static_cast<FlacInput*>(user)->failed = true;
}

// The subcode of a zstd hunk is a zstd frame; deflate data there is read as
// deflate, as the other CD codecs store it.
bool is_zstd_frame(const uint8_t* p, size_t bytes) {
    return bytes >= 4 && p[0] == 0x28 && p[1] == 0xB5 && p[2] == 0x2F && p[3] == 0xFD;
}

// Writes the low count bits of value, highest first, and advances bit. Bits are only ORed in, so
// the target must be zeroed beforehand. Value 5 in 3 bits at bit 0 makes the first byte 0xA0.
void put_bits(uint8_t* p, uint32_t& bit, uint64_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++bit) {
        if ((value >> (count - 1 - i)) & 1) p[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
    }
}

} // namespace

struct CdCodecs::Impl {
    z_stream zs{};
    // Set once inflateInit2 has succeeded; from then on the stream is only reset, and the
    // destructor must end it.
    bool zsReady = false;
    // This initial value lets lzma_end run in the destructor even if no LZMA hunk was ever
    // decoded.
    lzma_stream lz = LZMA_STREAM_INIT;
    ZSTD_DCtx* zstd = nullptr;
    FLAC__StreamDecoder* flac = nullptr;
    std::vector<uint8_t> sectors; // sector part of a hunk
    std::vector<uint8_t> subcode; // subcode part of a hunk

    ~Impl() {
        if (zsReady) inflateEnd(&zs);
        lzma_end(&lz);
        if (zstd) ZSTD_freeDCtx(zstd);
        if (flac) FLAC__stream_decoder_delete(flac);
    }

    // Decodes raw deflate data; the negative window bits mean that there is no zlib header or
    // checksum.
    bool inflateExact(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstBytes,
                      std::string& error) {
        if (!zsReady) {
            if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
                error = "cannot set up the deflate decoder";
                return false;
            }
            zsReady = true;
        } else if (inflateReset(&zs) != Z_OK) {
            error = "cannot reset the deflate decoder";
            return false;
        }
        zs.next_in = const_cast<Bytef*>(src);
        zs.avail_in = uInt(srcBytes);
        zs.next_out = dst;
        zs.avail_out = uInt(dstBytes);
        int rc = inflate(&zs, Z_FINISH);
        // A full output is the real test. Z_OK and Z_BUF_ERROR are let through because inflate can
        // return them when the output fills up before the end of the stream has been seen.
        if ((rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) || zs.avail_out != 0) {
            error = "deflate data is damaged";
            return false;
        }
        return true;
    }

    // Decodes a raw LZMA1 stream. It carries no header, so the dictionary size and the lc, lp and
    // pb values have to be set here to suit the encoder's.
    bool lzmaExact(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstBytes,
                   std::string& error) {
        // The encoder ran at level 9 with its dictionary cut down to the data size.
        lzma_options_lzma opt;
        if (lzma_lzma_preset(&opt, 9)) {
            error = "cannot set up the LZMA decoder";
            return false;
        }
        // Picks the smallest size of the form 2^n or 3 * 2^n, from 4096 up, that holds the output.
        // For 8 frames, 18816 bytes, 16384 is too small and 24576 is taken. Beyond the last step
        // the preset's own size stays.
        for (uint32_t i = 11; i <= 30; ++i) {
            if (dstBytes <= (size_t(2) << i)) {
                opt.dict_size = uint32_t(2) << i;
                break;
            }
            if (dstBytes <= (size_t(3) << i)) {
                opt.dict_size = uint32_t(3) << i;
                break;
            }
        }
        opt.lc = 3;
        opt.lp = 0;
        opt.pb = 2;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
        // Run for every hunk, as the dictionary size depends on dstBytes; the call also restarts
        // lz for the new data.
        if (lzma_raw_decoder(&lz, filters) != LZMA_OK) {
            error = "cannot set up the LZMA decoder";
            return false;
        }
        lz.next_in = src;
        lz.avail_in = srcBytes;
        lz.next_out = dst;
        lz.avail_out = dstBytes;
        lzma_ret rc = lzma_code(&lz, LZMA_FINISH);
        // As with deflate, a missing end marker is accepted as long as the output was filled.
        if ((rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) || lz.avail_out != 0) {
            error = "LZMA data is damaged";
            return false;
        }
        return true;
    }

    // Unlike the deflate and LZMA helpers, this one does not tolerate extra input: zstd expects
    // srcBytes to cover whole frames exactly.
    bool zstdExact(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstBytes,
                   std::string& error) {
        if (!zstd && !(zstd = ZSTD_createDCtx())) {
            error = "cannot set up the zstd decoder";
            return false;
        }
        size_t n = ZSTD_decompressDCtx(zstd, dst, dstBytes, src, srcBytes);
        if (ZSTD_isError(n) || n != dstBytes) {
            error = "zstd data is damaged";
            return false;
        }
        return true;
    }

    // Decodes the FLAC sector part; consumed is where the decoder stopped.
    bool flacExact(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstBytes,
                   size_t& consumed, std::string& error) {
        if (!flac && !(flac = FLAC__stream_decoder_new())) {
            error = "cannot set up the FLAC decoder";
            return false;
        }
        FlacInput in;
        std::memset(in.header, 0, sizeof in.header);
        // Block size for the header, in stereo pairs: halved until it is at most 2048. 18816 bytes
        // are 4704 pairs, which gives 2352 and then 1176.
        uint32_t block = uint32_t(dstBytes / 4);
        while (block > 2048) block /= 2;
        std::memcpy(in.header, "fLaC", 4);
        in.header[4] = 0x80; // last metadata block, STREAMINFO
        in.header[7] = 34;
        // Bit 64 is byte 8, the start of the STREAMINFO body after the magic and the block header.
        uint32_t bit = 64;
        put_bits(in.header, bit, block, 16);
        put_bits(in.header, bit, block, 16);
        // Zero for the smallest and largest frame size means unknown. The total sample count and
        // the MD5 sum are left zero for the same reason.
        put_bits(in.header, bit, 0, 24);
        put_bits(in.header, bit, 0, 24);
        put_bits(in.header, bit, 44100, 20);
        // Channel count and sample width are stored less one.
        put_bits(in.header, bit, 2 - 1, 3);
        put_bits(in.header, bit, 16 - 1, 5);
        in.data = src;
        in.dataBytes = srcBytes;
        in.out = dst;
        in.outSamples = dstBytes / 4;

        if (FLAC__stream_decoder_init_stream(flac, flac_read, nullptr, flac_tell, nullptr, nullptr,
                                             flac_write, nullptr, flac_error,
                                             &in) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            error = "cannot set up the FLAC decoder";
            return false;
        }
        bool ok = true;
        // Every pass decodes one frame or ends the stream, so the input bounds the loop.
        while (in.doneSamples < in.outSamples) {
            if (!FLAC__stream_decoder_process_single(flac) || in.failed) {
                ok = false;
                break;
            }
            FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(flac);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM ||
                state == FLAC__STREAM_DECODER_ABORTED) {
                ok = false;
                break;
            }
        }
        // The position must be read before finish resets the decoder. The range check keeps the
        // later subtraction of the header size from wrapping, and consumed within the source.
        FLAC__uint64 position = 0;
        if (ok && (!FLAC__stream_decoder_get_decode_position(flac, &position) ||
                   position < kFlacHeaderBytes || position > in.totalBytes()))
            ok = false;
        // Run on success and failure alike, since the decoder can only be initialised for the next
        // hunk after it has been finished.
        FLAC__stream_decoder_finish(flac);
        if (!ok || in.doneSamples != in.outSamples) {
            error = "FLAC data is damaged";
            return false;
        }
        // The made-up header is not part of src: position 5042 means 5000 bytes consumed.
        consumed = size_t(position - kFlacHeaderBytes);
        return true;
    }
};

CdCodecs::CdCodecs() : impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can only delete Impl where the type is complete.
CdCodecs::~CdCodecs() = default;

// dst and dropped are written only after both parts have been decoded, so a failed call leaves
// them as they were.
bool CdCodecs::decompress(uint32_t codec, const uint8_t* src, size_t srcBytes, uint8_t* dst,
                          uint32_t hunkBytes, std::string& error, uint8_t* dropped) {
    if (hunkBytes == 0 || hunkBytes % kChdFrameBytes != 0) {
        error = "codec " + fourcc_text(codec) + " needs hunks of whole CD frames";
        return false;
    }
    const uint32_t frames = hunkBytes / kChdFrameBytes;
    const size_t sectorBytes = size_t(frames) * kFrameBytes;
    const size_t subcodeBytes = size_t(frames) * kSubcodeBytes;
    impl->sectors.resize(sectorBytes);
    impl->subcode.resize(subcodeBytes);
    // Stays null for FLAC, so the final loop then restores no frame.
    const uint8_t* eccBitmap = nullptr;

    if (codec == kCodecCdFlac) {
        size_t consumed = 0;
        if (!impl->flacExact(src, srcBytes, impl->sectors.data(), sectorBytes, consumed, error))
            return false;
        if (!impl->inflateExact(src + consumed, srcBytes - consumed, impl->subcode.data(),
                                subcodeBytes, error))
            return false;
    } else if (codec == kCodecCdZlib || codec == kCodecCdLzma || codec == kCodecCdZstd) {
        // The input starts with one bit per frame, then the length of the sector part in 2 or 3
        // bytes. 8 frames (19584 bytes) have a 3-byte header; 27 frames (66096 bytes) have 4 + 3
        // bytes.
        const size_t eccBytes = (frames + 7) / 8;
        const size_t lengthBytes = hunkBytes < 65536 ? 2 : 3;
        const size_t headerBytes = eccBytes + lengthBytes;
        if (srcBytes < headerBytes) {
            error = "compressed hunk is too short";
            return false;
        }
        size_t sectorPart = 0;
        // High byte first: 0x12, 0x34 is 4660.
        for (size_t i = 0; i < lengthBytes; ++i) sectorPart = (sectorPart << 8) | src[eccBytes + i];
        // Subtracting on this side cannot wrap, since srcBytes was just checked to hold the
        // header.
        if (sectorPart > srcBytes - headerBytes) {
            error = "compressed hunk's sector part runs past its end";
            return false;
        }
        eccBitmap = src;
        const uint8_t* sec = src + headerBytes;
        const uint8_t* sub = sec + sectorPart;
        const size_t subPart = srcBytes - headerBytes - sectorPart;
        bool ok;
        if (codec == kCodecCdZlib)
            ok = impl->inflateExact(sec, sectorPart, impl->sectors.data(), sectorBytes, error) &&
                 impl->inflateExact(sub, subPart, impl->subcode.data(), subcodeBytes, error);
        else if (codec == kCodecCdLzma)
            ok = impl->lzmaExact(sec, sectorPart, impl->sectors.data(), sectorBytes, error) &&
                 impl->inflateExact(sub, subPart, impl->subcode.data(), subcodeBytes, error);
        else
            ok =
                impl->zstdExact(sec, sectorPart, impl->sectors.data(), sectorBytes, error) &&
                (is_zstd_frame(sub, subPart)
                     ? impl->zstdExact(sub, subPart, impl->subcode.data(), subcodeBytes, error)
                     : impl->inflateExact(sub, subPart, impl->subcode.data(), subcodeBytes, error));
        if (!ok) return false;
    } else {
        error = "unknown codec " + fourcc_text(codec);
        return false;
    }

    // Cleared first because the loop only sets bits.
    if (dropped) std::memset(dropped, 0, (frames + 7) / 8);
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t* frame = dst + size_t(f) * kChdFrameBytes;
        std::memcpy(frame, impl->sectors.data() + size_t(f) * kFrameBytes, kFrameBytes);
        std::memcpy(frame + kFrameBytes, impl->subcode.data() + size_t(f) * kSubcodeBytes,
                    kSubcodeBytes);
        // Lowest bit first: frame 10 is bit 2 of byte 1. The sector bytes must already be in
        // place, as the parity is computed from them.
        if (eccBitmap && (eccBitmap[f / 8] & (1u << (f % 8)))) {
            if (dropped)
                dropped[f / 8] = uint8_t(dropped[f / 8] | (1u << (f % 8)));
            else
                cd_restore_sync_and_ecc(frame);
        }
    }
    return true;
}

} // namespace kel::cd
