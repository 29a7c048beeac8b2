// Segment-by-segment key range test over the key buffers the engine returns.
#include "viewer/KeyRange.h"

#include "dictionary/FieldList.h"
#include "dictionary/FieldValues.h"

namespace kvx {

namespace {
constexpr unsigned kDescendingSegment = 0x40;
}  // namespace

bool keyInRange(const FieldList& segments, const void* key, const void* lowKey,
                const void* highKey) {
    // lo: how the key stands to the lower bound so far (0 undecided, > 0
    // strictly above, < 0 below); hi likewise for the upper bound.
    int lo = 0;
    int hi = 0;
    for (int i = 0; i < segments.count(); ++i) {
        const FieldDef* segment = segments.peek(i);
        if (!segment) continue;
        int dir = (segment->flags & kDescendingSegment) ? -1 : 1;
        if (!segment->hasLowerBound) lo = 1;
        if (!segment->hasUpperBound) hi = -1;
        if (lo == 0) lo = dir * compareFieldValues(*segment, key, lowKey);
        if (hi == 0) hi = dir * compareFieldValues(*segment, key, highKey);
        if (lo < 0 || hi > 0) return false;
        if (lo > 0 && hi < 0) return true;
    }
    return true;
}

}  // namespace kvx
