/*
 * Decodes a whole sound file into samples and tags through libsndfile; a file that cannot be
 * opened comes back with opened false and no samples.
 */
#include "tests/cli/render/SoundReadBack.h"

ReadBack ReadSound(const std::string& path) {
    ReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (!f) return r;
    r.opened = true;
    r.samples.resize(size_t(r.info.frames) * size_t(r.info.channels));
    // Shrinks to the frames really read, in case the header promises more.
    r.samples.resize(size_t(sf_readf_short(f, r.samples.data(), r.info.frames)) * size_t(r.info.channels));
    auto get = [f](int kind) {
        // libsndfile returns null for an absent tag.
        const char* s = sf_get_string(f, kind);
        return std::string(s ? s : "");
    };
    r.tags = {get(SF_STR_TITLE), get(SF_STR_ARTIST), get(SF_STR_ALBUM),      get(SF_STR_DATE),
              get(SF_STR_COMMENT), get(SF_STR_GENRE), get(SF_STR_TRACKNUMBER)};
    sf_close(f);
    return r;
}
