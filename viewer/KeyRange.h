// The key range test of the record grid: whether the key of a record lies
// between the lower and upper range keys, segment by segment in the order of
// the index, each segment bounded only on the sides it has a bound for.
#pragma once

namespace kvx {

class FieldList;

// segments: the segment list of the current index (each FieldDef at its key
// position, with hasLowerBound/hasUpperBound and key flag 0x40 for a
// descending segment). key, lowKey and highKey are key buffers laid out like
// the index's key. Bounds are inclusive; the first segment that decides
// settles the answer, as in the index's own ordering. An empty list lets
// every key through.
bool keyInRange(const FieldList& segments, const void* key, const void* lowKey,
                const void* highKey);

}  // namespace kvx
