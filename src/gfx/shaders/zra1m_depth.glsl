// The depth rule of the modern polygons, shared by the rasterizer-ordered test and the fallback's
// resolve. A depth word is the bit pattern of a view-space depth whose two lowest bits hold a
// tag (2 for a car polygon, else 0), with the sign bit set when it was written in the first
// pass; 0x7F61B1E6 (3.0e38) is empty, and any depth of 1e38 or more counts as empty (tag 0).
const uint kEmptyDepth = 0x7F61B1E6u;

// Whether a fragment at depth bits zf (two lowest clear) of a car polygon or not is hidden by
// the word; firstPass: the fragment belongs to the first pass.
bool zra1m_hidden(uint word, uint zf, bool car, bool firstPass, float tolerance) {
    float d = abs(uintBitsToFloat(word));
    uint tag = word & 3u;
    // In the second pass a word of the first counts as empty.
    if ((!firstPass && (word & 0x80000000u) != 0u) || d >= 1e38) {
        d = uintBitsToFloat(kEmptyDepth);
        tag = 0u;
    }
    float z = uintBitsToFloat(zf);
    if (car && tag == 2u) return z > d + min(tolerance, d / 256.0);
    return z > d + tolerance;
}

// The word a fragment that was not hidden stores.
uint zra1m_depth_word(uint zf, bool car, bool firstPass) {
    return zf | (car ? 2u : 0u) | (firstPass ? 0x80000000u : 0u);
}
