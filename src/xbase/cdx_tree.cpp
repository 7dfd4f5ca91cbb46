// Edits of a tag's tree of pages: a key inserted or erased in its leaf, pages split when
// full, removed when empty, and the root collapsed. A path that contradicts the tree is a
// CorruptFile, never an index outside the pages.

#include "xbase/cdx_changes.h"

#include "xbase/collation.h"
#include "xbase/errors.h"

#include <algorithm>

namespace xbase {

namespace {

// Tree order of two entries: the collation, then the record number; reversed when descending.
int treeOrder(const detail::IndexChanges::Tree &tree, std::string_view aKey, std::uint32_t aRecno,
              std::string_view bKey, std::uint32_t bRecno)
{
    // Equal keys fall back to the record number, so each key and record number pair has exactly
    // one place in the tree. Descending negates both parts together: keys equal with record
    // numbers 5 and 9 give -1 ascending and 1 descending.
    int c = collation::compare(aKey, bKey);
    if (c == 0)
        c = aRecno < bRecno ? -1 : (aRecno > bRecno ? 1 : 0);
    return tree.descending ? -c : c;
}

// The first entry of `entries` that `before` does not hold for (entries.size() when none);
// `before` holds for a leading run of them.
template <class Before>
std::size_t firstEntryNotBefore(const cdx::PageEntries &entries, Before before)
{
    // A binary search, so `before` must hold for a leading run and then fail for the rest.
    // Example: results T,T,F,F give lo 0 and hi 4; mid 2 fails, so hi becomes 2; mid 1 holds, so
    // lo becomes 2; the answer is 2. An empty list answers 0.
    std::size_t lo = 0, hi = entries.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(entries.key(mid), entries.recno(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// Walks from the root to the leaf where the entry belongs and records each interior page passed,
// with the index of the child taken, in `steps`. split, removePage and followLastKey later pop
// these steps to reach parents.
std::optional<std::uint32_t> detail::IndexChanges::descend(Tree &tree, std::string_view key, std::uint32_t recno,
                                                           bool extending, std::vector<Step> &steps)
{
    std::uint32_t at = root(tree);
    for (int depth = 0;; ++depth) {
        // A cycle of child pointers would otherwise loop forever.
        if (depth > 32)
            throw CorruptFile(path.string(), at, "tree deeper than 32 levels");
        cdx::Page &p = page(at, tree.keyLength);
        if (p.leaf())
            return at;
        // The first child whose last entry does not come before the sought one.
        std::size_t i = firstEntryNotBefore(p.entries, [&](std::string_view k, std::uint32_t r) {
            return treeOrder(tree, k, r, key, recno) < 0;
        });
        // Checked before the step below, which would otherwise turn an index of 0 on an empty page
        // into a huge one.
        if (p.entries.empty())
            throw CorruptFile(path.string(), at, "interior page without entries");
        if (i == p.entries.size()) {
            // Without extending, an entry after every last key cannot be in the tree, so there is
            // no leaf to search.
            if (!extending)
                return std::nullopt;
            i -= 1; // the new entry becomes the last child's last one
            p.entries.set(i, key, recno, p.entries.child(i));
            touch(at, tree.keyLength);
        }
        // A leaf is never recorded, so the last step is always the parent of the page returned.
        steps.push_back({at, i});
        at = p.entries.child(i);
    }
}

void detail::IndexChanges::insertKey(Tree &tree, std::string key, std::uint32_t recno)
{
    std::vector<Step> steps;
    // With extending set, descend always reaches a leaf, so the optional is never empty here.
    const std::uint32_t at = *descend(tree, key, recno, true, steps);
    cdx::Page &leaf = page(at, tree.keyLength);
    const std::size_t changed = firstEntryNotBefore(leaf.entries, [&](std::string_view k, std::uint32_t r) {
        return treeOrder(tree, k, r, key, recno) < 0;
    });
    leaf.entries.insert(changed, key, recno);
    // A leaf with cached encoded bytes can take the entry by patching them instead of being
    // encoded anew.
    const auto encoded = m_encoded.find(at);
    const cdx::LeafInsert inPlace = encoded == m_encoded.end()
        ? cdx::LeafInsert::OtherLayout
        : cdx::insertIntoLeaf(encoded->second, leaf, changed, tree.keyLength);
    // The patched bytes already hold the new entry, so the page is only recorded in m_dirty with
    // its key length.
    if (inPlace == cdx::LeafInsert::Inserted) {
        m_dirty[at] = tree.keyLength;
        return;
    }
    // On Full, insertIntoLeaf left the bytes holding the old entries. They are taken before touch
    // and handed to split, which cuts both halves from them.
    if (inPlace == cdx::LeafInsert::Full) {
        std::string full = std::move(encoded->second);
        touch(at, tree.keyLength);
        split(tree, steps, at, changed, std::move(full));
        return;
    }
    // The layout differs or no bytes were cached: the whole page is encoded again, and split only
    // when that fails.
    touch(at, tree.keyLength);
    splitIfFull(tree, steps, at, changed);
}

void detail::IndexChanges::splitIfFull(Tree &tree, std::vector<Step> &steps, std::uint32_t at,
                                       std::size_t changed)
{
    // encodePage answers nothing when the entries exceed one page.
    if (std::optional<std::string> bytes = cdx::encodePage(page(at, tree.keyLength), tree.keyLength)) {
        m_encoded[at] = std::move(*bytes); // written as it is unless changed again
        return;
    }
    // No bytes are passed, so the halves are encoded from their entries later; every interior
    // split comes through here.
    split(tree, steps, at, changed);
}

void detail::IndexChanges::split(Tree &tree, std::vector<Step> &steps, std::uint32_t at, std::size_t changed,
                                 std::optional<std::string> bytesBefore)
{
    // Read before the attributes below are overwritten.
    const bool wasRoot = page(at, tree.keyLength).attributes & cdx::page::kRoot;
    const std::uint32_t offset = allocate();
    cdx::Page &left = page(at, tree.keyLength);
    cdx::Page right(tree.keyLength);
    // Both halves keep only the leaf bit; the root bit goes to the new root made below.
    right.attributes = left.attributes & cdx::page::kLeaf;
    left.attributes = right.attributes;
    // The side that took the new entry keeps the smaller half. Keys added at one end of an
    // order (ascending numbers, names typed in order) then leave full pages behind; halving
    // the other way would leave a page with a single child at every split, which on pages
    // with room for only two long keys adds a level to the tree for every new leaf.
    const std::size_t count = left.entries.size();
    // Example: count 5 and changed 4 (at least 2) give half 3, so the left keeps 3 and the right
    // gets 2, including the new entry. Changed 0 gives half 2, so the left keeps 2, including the
    // new entry, and the right gets 3.
    const std::size_t half = changed >= count / 2 ? (count + 1) / 2 : count / 2;
    const bool changedOnTheLeft = changed < half;
    left.entries.moveTail(half, right.entries);
    // The new page is linked in between `at` and its old right neighbour, whose left link is moved
    // to `offset`.
    right.left = at;
    right.right = left.right;
    if (left.right != cdx::kNoPage)
        setLeftLink(left.right, offset, tree.keyLength);
    left.right = offset;
    // The parent's entries of the two halves: each one's last key.
    const std::string leftLastKey(left.entries.key(half - 1)), rightLastKey(right.entries.key(right.entries.size() - 1));
    const std::uint32_t leftLastRecno = left.entries.recno(half - 1);
    const std::uint32_t rightLastRecno = right.entries.recno(right.entries.size() - 1);
    m_pages.insert_or_assign(offset, Decoded{std::move(right), m_generation});
    touch(offset, tree.keyLength);
    touch(at, tree.keyLength);
    // The halves of a leaf are cut from the bytes it had before the new entry, not encoded
    // anew; the new entry then goes into its half in place.
    if (bytesBefore) {
        // Copied before the left cut changes bytesBefore.
        std::string rightBytes = *bytesBefore;
        const std::size_t leftKeep = changedOnTheLeft ? half - 1 : half;
        // cutLeaf wants the key of the first kept old entry as it stands in the new page. When the
        // new entry took index 0, the old first entry sits at index 1.
        const std::size_t leftFirstKept = changedOnTheLeft && changed == 0 ? 1 : 0; // in left
        // When any step fails, no bytes are stored here for the page.
        if (leftKeep > 0
            && cdx::cutLeaf(*bytesBefore, left, 0, leftKeep, left.entries.key(leftFirstKept), tree.keyLength)
            && (!changedOnTheLeft
                || cdx::insertIntoLeaf(*bytesBefore, left, changed, tree.keyLength) == cdx::LeafInsert::Inserted))
            m_encoded[at] = std::move(*bytesBefore);
        // Taken from m_pages, since `right` was moved there.
        const cdx::Page &rightPage = m_pages.at(offset).page;
        const std::size_t rightKeep = changedOnTheLeft ? count - half : count - half - 1;
        // The new entry is first on the right page only when changed equals half; the old first
        // entry is then at index 1.
        const std::size_t rightFirstKept = changedOnTheLeft || changed > half ? 0 : 1; // in rightPage
        if (rightKeep > 0
            && cdx::cutLeaf(rightBytes, rightPage, changedOnTheLeft ? half - 1 : half, rightKeep,
                            rightPage.entries.key(rightFirstKept), tree.keyLength)
            && (changedOnTheLeft
                || cdx::insertIntoLeaf(rightBytes, rightPage, changed - half, tree.keyLength)
                    == cdx::LeafInsert::Inserted))
            m_encoded[offset] = std::move(rightBytes);
    }

    // The old root's place becomes the left half, and a new two-entry root above both halves
    // becomes the tree's root.
    if (wasRoot) {
        cdx::Page root(tree.keyLength);
        root.attributes = cdx::page::kRoot;
        root.entries.push_back(leftLastKey, leftLastRecno, at);
        root.entries.push_back(rightLastKey, rightLastRecno, offset);
        const std::uint32_t rootOffset = allocate();
        m_pages.insert_or_assign(rootOffset, Decoded{std::move(root), m_generation});
        touch(rootOffset, tree.keyLength);
        tree.root = rootOffset;
        return;
    }
    const Step step = parentStep(tree, steps, at);
    cdx::Page &parent = page(step.page, tree.keyLength);
    // The entry that named `at` now carries the left half's last key. The right half, holding the
    // old last entry, is named just after it.
    parent.entries.set(step.index, leftLastKey, leftLastRecno, at);
    parent.entries.insert(step.index + 1, rightLastKey, rightLastRecno, offset);
    touch(step.page, tree.keyLength);
    // The index passed is the parent entry whose subtree took the new key, so a parent split
    // halves the same way.
    splitIfFull(tree, steps, step.page, changedOnTheLeft ? step.index : step.index + 1);
}

void detail::IndexChanges::eraseKey(Tree &tree, const std::string &key, std::uint32_t recno)
{
    std::vector<Step> steps;
    // Nothing found means the key sorts after every entry, so it is not in the tree.
    const std::optional<std::uint32_t> found = descend(tree, key, recno, false, steps);
    if (!found)
        return;
    const std::uint32_t at = *found;
    cdx::Page &leaf = page(at, tree.keyLength);
    std::size_t entry = 0;
    // The match must be exact on both the key bytes and the record number; absent, nothing
    // changes.
    while (entry < leaf.entries.size() && !(leaf.entries.recno(entry) == recno && leaf.entries.key(entry) == key))
        ++entry;
    if (entry == leaf.entries.size())
        return;
    // Parents store each child's last key, so erasing a last entry must be carried upward.
    const bool wasLast = entry + 1 == leaf.entries.size();
    leaf.entries.erase(entry);
    touch(at, tree.keyLength);
    if (leaf.entries.empty()) {
        // A root leaf stays as an empty leaf; any other empty leaf is removed.
        if (!steps.empty())
            removePage(tree, steps, at);
        return;
    }
    // A leaf that fits into its left neighbour under the same parent goes into it.
    if (!steps.empty() && steps.back().index > 0) {
        const std::uint32_t leftOffset = page(steps.back().page, tree.keyLength).entries.child(steps.back().index - 1);
        // Merged on a copy, so a failed fit leaves the left sibling untouched.
        cdx::Page merged = page(leftOffset, tree.keyLength);
        const cdx::Page &self = page(at, tree.keyLength);
        merged.entries.append(self.entries);
        if (cdx::fits(merged, tree.keyLength)) {
            merged.right = self.right;
            page(leftOffset, tree.keyLength) = std::move(merged);
            touch(leftOffset, tree.keyLength);
            std::vector<Step> leftPath = steps;
            leftPath.back().index -= 1;
            // With both links of `at` cleared and its neighbours already linked to each other,
            // removePage's relinking changes nothing.
            page(at, tree.keyLength).left = cdx::kNoPage; // removePage must not relink the merged page
            if (const std::uint32_t right = page(at, tree.keyLength).right; right != cdx::kNoPage) {
                page(right, tree.keyLength).left = leftOffset;
                touch(right, tree.keyLength);
                page(at, tree.keyLength).right = cdx::kNoPage;
            }
            // removePage erases a parent entry and may collapse the root, which would make
            // leftPath's indexes stale.
            followLastKey(tree, leftPath, leftOffset); // before the parent can change
            removePage(tree, steps, at);
            return;
        }
    }
    if (wasLast)
        followLastKey(tree, steps, at);
}

detail::IndexChanges::Step detail::IndexChanges::parentStep(Tree &tree, std::vector<Step> &steps, std::uint32_t at)
{
    // The path ran out, so the page claims a parent that was never passed through on the way down.
    if (steps.empty()) // a page below the root whose parent the path never met
        throw CorruptFile(path.string(), at, "page " + std::to_string(at) + " is neither the root nor below it");
    const Step step = steps.back();
    steps.pop_back();
    // Guards against a parent that holds fewer entries than the recorded index needs.
    if (step.index >= page(step.page, tree.keyLength).entries.size())
        throw CorruptFile(path.string(), step.page, "page " + std::to_string(step.page) + " lost the entry of its child");
    return step;
}

void detail::IndexChanges::removePage(Tree &tree, std::vector<Step> &steps, std::uint32_t at)
{
    const cdx::Page &gone = page(at, tree.keyLength);
    const std::uint32_t left = gone.left, right = gone.right;
    if (left != cdx::kNoPage) {
        page(left, tree.keyLength).right = right;
        touch(left, tree.keyLength);
    }
    if (right != cdx::kNoPage) {
        page(right, tree.keyLength).left = left;
        touch(right, tree.keyLength);
    }
    // Unlinked from both siblings before the page is released.
    release(at);

    const Step step = parentStep(tree, steps, at);
    cdx::Page &parent = page(step.page, tree.keyLength);
    parent.entries.erase(step.index);
    touch(step.page, tree.keyLength);
    if (parent.entries.empty()) {
        // With no steps left, the emptied parent is the root; marking it a leaf keeps descend from
        // refusing it as an interior page without entries.
        if (steps.empty()) { // the root lost its last child: an empty tree
            parent.attributes = cdx::page::kRoot | cdx::page::kLeaf;
            return;
        }
        removePage(tree, steps, step.page);
        return;
    }
    // After the erase, an index equal to the size means the erased entry was the parent's last, so
    // its new last key goes upward.
    if (step.index == parent.entries.size())
        followLastKey(tree, steps, step.page);
    collapseRoot(tree);
}

// Copies each child's last key into its parent's entry and goes up only while that entry is the
// parent's last, because only then does the parent's own last key change. `steps` is taken by
// value, so the caller's path survives.
void detail::IndexChanges::followLastKey(Tree &tree, std::vector<Step> steps, std::uint32_t child)
{
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        const cdx::Page &below = page(child, tree.keyLength);
        if (below.entries.empty())
            throw CorruptFile(path.string(), child, "page below the root holds no keys");
        const std::size_t last = below.entries.size() - 1;
        cdx::PageEntries &entries = page(step.page, tree.keyLength).entries;
        entries.set(step.index, below.entries.key(last), below.entries.recno(last), entries.child(step.index));
        touch(step.page, tree.keyLength);
        if (step.index + 1 != page(step.page, tree.keyLength).entries.size())
            return;
        child = step.page;
    }
}

// Repeats for as long as the root is interior with one child. For example, a root over a single
// page over a single page loses two levels.
void detail::IndexChanges::collapseRoot(Tree &tree)
{
    for (;;) {
        cdx::Page &root = page(tree.root, tree.keyLength);
        if (root.leaf() || root.entries.size() != 1)
            return;
        const std::uint32_t child = root.entries.child(0);
        release(tree.root);
        page(child, tree.keyLength).attributes |= cdx::page::kRoot;
        touch(child, tree.keyLength);
        tree.root = child;
    }
}

std::uint32_t detail::IndexChanges::root(Tree &tree)
{
    // The cached root holds while rootCounter matches counter; a tree with header 0 always uses
    // its cached root.
    if (tree.rootCounter == counter || tree.header == 0)
        return tree.root;
    char bytes[4 + 2];
    readHeader(tree.header + cdx::header::kRoot, bytes, 4);
    readHeader(tree.header + cdx::header::kKeyLength, bytes + 4, 2);
    const std::string_view read(bytes, sizeof bytes);
    // A different key length at this offset means the header no longer belongs to this tree.
    if (cdx::getLE(read, 4, 2) != tree.keyLength)
        throw CorruptFile(path.string(), tree.header, "the tag header at this place no longer belongs to the tag");
    const std::uint32_t rootOffset = cdx::getLE(read, 0, 4);
    tree.root = tree.rootOnDisk = rootOffset;
    tree.rootCounter = counter;
    return tree.root;
}

// A read-only form of descend for any `before`. The leaf index may equal its size, and entryAt
// resolves that by moving right.
detail::IndexChanges::Place detail::IndexChanges::locate(Tree &tree, const Before &before)
{
    std::uint32_t at = root(tree);
    for (int depth = 0;; ++depth) {
        if (depth > 32)
            throw CorruptFile(path.string(), at, "tree deeper than 32 levels");
        const cdx::Page &p = page(at, tree.keyLength);
        std::size_t i = firstEntryNotBefore(p.entries, before);
        if (p.leaf())
            return {at, i};
        if (p.entries.empty())
            throw CorruptFile(path.string(), at, "interior page without entries");
        if (i == p.entries.size()) // nothing after: the end of the last child
            i -= 1;
        at = p.entries.child(i);
    }
}

std::optional<detail::IndexChanges::Spot> detail::IndexChanges::entryAt(Tree &tree, Place place)
{
    for (std::uint64_t walked = 0;; ++walked) {
        const cdx::Page &p = page(place.page, tree.keyLength);
        if (place.index < p.entries.size())
            return Spot{place, Found{std::string(p.entries.key(place.index)), p.entries.recno(place.index)}};
        if (p.right == cdx::kNoPage)
            return std::nullopt;
        // There can be no more hops than the file has pages, so going past that bound means the
        // links form a cycle.
        if (walked * cdx::kPageSize > m_fileSize)
            throw CorruptFile(path.string(), place.page, "leaf links run in a circle");
        place = {p.right, 0};
    }
}

std::optional<detail::IndexChanges::Spot> detail::IndexChanges::entryBefore(Tree &tree, Place place)
{
    for (std::uint64_t walked = 0;; ++walked) {
        const cdx::Page &p = page(place.page, tree.keyLength);
        if (place.index > 0) {
            // The index is clamped to the page's size, so an index past the end gives its last
            // entry.
            const std::size_t index = std::min(place.index, p.entries.size()) - 1;
            return Spot{{place.page, index}, Found{std::string(p.entries.key(index)), p.entries.recno(index)}};
        }
        if (p.left == cdx::kNoPage)
            return std::nullopt;
        if (walked * cdx::kPageSize > m_fileSize)
            throw CorruptFile(path.string(), place.page, "leaf links run in a circle");
        // Entering a page at its size makes the next pass answer its last entry, or keep going
        // left when it is empty.
        place = {p.left, page(p.left, tree.keyLength).entries.size()};
    }
}

std::optional<detail::IndexChanges::Found> detail::IndexChanges::firstNotBefore(Tree &tree, const Before &before)
{
    // The first entry in tree order for which `before` fails, even when it lies on a later leaf.
    std::optional<Spot> spot = entryAt(tree, locate(tree, before));
    return spot ? std::optional(std::move(spot->entry)) : std::nullopt;
}

std::optional<detail::IndexChanges::Found> detail::IndexChanges::lastBefore(Tree &tree, const Before &before)
{
    // The last entry for which `before` holds, found by stepping back from where locate stops.
    std::optional<Spot> spot = entryBefore(tree, locate(tree, before));
    return spot ? std::optional(std::move(spot->entry)) : std::nullopt;
}

} // namespace xbase
