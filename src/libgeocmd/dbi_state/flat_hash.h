#pragma once
// Open-addressing hash tables for integer and pointer keys, stored in one flat array with a
// byte of state per slot and probed linearly. They offer the part of the standard unordered
// containers' interface the drawing state uses, without a node allocation per entry.
//
// What they do not give that the node-based tables do: an insert may move every entry (a
// reference, pointer or iterator into the table is invalid after one), erasing leaves the other
// entries where they are (erase(it) returns the next entry, so erasing while iterating works),
// and the iteration order is the order of the slots. The inline map keeps a few entries without
// any allocation and moves its last entry into the place of an erased one. The ordered set keeps
// its keys in the order they were added, for walks that read them in that order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace geocmd {

/// A 64-bit finaliser spreading every key bit over the slot index (keys that are hashes
/// already, or pointers whose low bits are always zero).
inline uint64_t mix_key_bits(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

namespace flat_detail {

// Numbers the slot arrays of every table, each from the next number
inline std::atomic<uint64_t> slot_arrays{0};

template <class K>
uint64_t key_bits(const K &k) {
    if constexpr (std::is_pointer_v<K>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k));
    else
        return static_cast<uint64_t>(k);
}

struct KeyOfPair {
    template <class P>
    const auto &operator()(const P &p) const {
        return p.first;
    }
};
struct KeyOfSelf {
    template <class K>
    const K &operator()(const K &k) const {
        return k;
    }
};

// An iterator by slot index over a table that gives value_at(i) and next_index(i).
template <class Table, class Value>
class IndexIter {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using reference = Value &;
    using pointer = Value *;

    IndexIter() = default;
    IndexIter(Table *t, size_t i) : t_(t), i_(i) {}
    // An iterator converts to the const iterator of its table
    template <class T, class V, class = std::enable_if_t<std::is_convertible_v<T *, Table *>>>
    IndexIter(const IndexIter<T, V> &o) : t_(o.table()), i_(o.index()) {}

    reference operator*() const { return t_->value_at(i_); }
    pointer operator->() const { return &t_->value_at(i_); }
    IndexIter &operator++() {
        i_ = t_->next_index(i_);
        return *this;
    }
    IndexIter operator++(int) {
        IndexIter r = *this;
        ++*this;
        return r;
    }
    friend bool operator==(const IndexIter &a, const IndexIter &b) { return a.i_ == b.i_; }
    friend bool operator!=(const IndexIter &a, const IndexIter &b) { return a.i_ != b.i_; }

    Table *table() const { return t_; }
    size_t index() const { return i_; }

  private:
    Table *t_ = nullptr;
    size_t i_ = 0;
};

// The table shared by the map and the set: Slot is the stored value, KeyOf gives its key.
template <class K, class Slot, class KeyOf>
class FlatTable {
  public:
    using key_type = K;
    using value_type = Slot;
    using size_type = size_t;

    using iterator = IndexIter<FlatTable, Slot>;
    using const_iterator = IndexIter<const FlatTable, const Slot>;

    FlatTable() = default;
    FlatTable(const FlatTable &o) { *this = o; }
    FlatTable(FlatTable &&o) noexcept { swap(o); }
    FlatTable &operator=(const FlatTable &o) {
        if (this == &o) return *this;
        if constexpr (std::is_trivially_copyable_v<Slot>) {
            // A table as large as the other takes its slots into the memory it has
            if (o.cap_ && cap_ == o.cap_) {
                std::memcpy(state_.get(), o.state_.get(), cap_);
                std::memcpy(static_cast<void *>(slots_.get()), o.slots_.get(), cap_ * sizeof(Slot));
                size_ = o.size_;
                used_ = o.used_;
                slots_number_ = ++slot_arrays;  // its slots now hold the other's entries
                return *this;
            }
        }
        FlatTable t;
        if (o.cap_) {
            // The same layout, erased slots included, so that every probe chain stays whole
            t.allocate(o.cap_);
            if constexpr (std::is_trivially_copyable_v<Slot>) {
                // Slots not in use hold default values on both sides, so all copy alike
                std::memcpy(t.state_.get(), o.state_.get(), o.cap_);
                std::memcpy(static_cast<void *>(t.slots_.get()), o.slots_.get(),
                            o.cap_ * sizeof(Slot));
            } else {
                for (size_t i = 0; i < o.cap_; ++i) {
                    t.state_[i] = o.state_[i];
                    if (o.state_[i] == kFull) t.slots_[i] = o.slots_[i];
                }
            }
            t.size_ = o.size_;
            t.used_ = o.used_;
        }
        swap(t);
        return *this;
    }
    FlatTable &operator=(FlatTable &&o) noexcept {
        FlatTable t(std::move(o));
        swap(t);
        return *this;
    }
    void swap(FlatTable &o) noexcept {
        std::swap(slots_, o.slots_);
        std::swap(state_, o.state_);
        std::swap(cap_, o.cap_);
        std::swap(size_, o.size_);
        std::swap(used_, o.used_);
        std::swap(slots_number_, o.slots_number_);
    }

    iterator begin() { return iterator(this, next_full(0)); }
    iterator end() { return iterator(this, cap_); }
    const_iterator begin() const { return const_iterator(this, next_full(0)); }
    const_iterator end() const { return const_iterator(this, cap_); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The number of the table's array of slots, which changes whenever its entries move to
    /// other slots (the table grows or is rebuilt, or takes another's entries): while it stays
    /// the same, a pointer to an entry stays valid until that entry is erased.
    uint64_t slots_number() const { return slots_number_; }

    iterator find(const K &k) { return iterator(this, find_index(k)); }
    const_iterator find(const K &k) const { return const_iterator(this, find_index(k)); }
    size_t count(const K &k) const { return find_index(k) != cap_ ? 1 : 0; }
    bool contains(const K &k) const { return count(k) != 0; }

    /// Starts loading the memory a search for the key reads first (its home slot and that
    /// slot's state), so that a search a little later finds it in the cache. Nothing changes.
    /// (Always inlined: the compiler drops an out-of-line call that has no effect but loads.)
    [[gnu::always_inline]] inline void prefetch(const K &k) const {
        if (!cap_) return;
        const size_t i = mix_key_bits(key_bits(k)) & (cap_ - 1);
        __builtin_prefetch(&state_[i]);
        const char *slot = reinterpret_cast<const char *>(&slots_[i]);
        __builtin_prefetch(slot);
        if constexpr (sizeof(Slot) > 8) __builtin_prefetch(slot + sizeof(Slot) - 1);
    }

    /// Makes room for n entries without a further rehash.
    void reserve(size_t n) {
        // Erased slots take room until the next rehash, which drops them
        if (n + (used_ - size_) <= grow_limit(cap_)) return;
        rehash_to(capacity_for(n));
    }

    /// Empties the table, keeping its slots.
    void clear() {
        if (used_ == 0) return;
        if constexpr (std::is_scalar_v<Slot>) {
            // A default key (0, or a null pointer) is all zero bytes, as a fresh table's are
            std::memset(static_cast<void *>(slots_.get()), 0, cap_ * sizeof(Slot));
            std::memset(state_.get(), kEmpty, cap_);
        } else {
            for (size_t i = 0; i < cap_; ++i) {
                if (state_[i] == kFull) slots_[i] = Slot{};
                state_[i] = kEmpty;
            }
        }
        size_ = 0;
        used_ = 0;
    }

    iterator erase(const_iterator it) {
        const size_t i = it.index();
        state_[i] = kErased;
        slots_[i] = Slot{};
        --size_;
        return iterator(this, next_full(i + 1));
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    size_t erase(const K &k) {
        const size_t i = find_index(k);
        if (i == cap_) return 0;
        erase(const_iterator(this, i));
        return 1;
    }

  protected:
    // The slot of the key, or the table's size in slots when the key is absent.
    size_t index_of(const K &k) const { return find_index(k); }
    size_t slot_count() const { return cap_; }
    // The slot an absent key goes into, growing the table first when it is full enough; the slot
    // still counts as free (it holds a default value) until fill marks it. Only this can rehash.
    size_t free_slot_for(const K &k) {
        if (used_ + 1 > grow_limit(cap_)) rehash_to(capacity_for(size_ + 1));
        const size_t mask = cap_ - 1;
        size_t i = mix_key_bits(key_bits(k)) & mask;
        while (state_[i] == kFull) i = (i + 1) & mask;
        return i;
    }
    // Marks the slot from free_slot_for full, once its entry is in place.
    void fill(size_t i) {
        if (state_[i] == kEmpty) ++used_;
        state_[i] = kFull;
        ++size_;
    }
    Slot &slot_at(size_t i) { return slots_[i]; }

  private:
    template <class, class>
    friend class IndexIter;
    Slot &value_at(size_t i) { return slots_[i]; }
    const Slot &value_at(size_t i) const { return slots_[i]; }
    size_t next_index(size_t i) const { return next_full(i + 1); }

    static constexpr uint8_t kEmpty = 0, kFull = 1, kErased = 2;
    static constexpr size_t kMinCapacity = 16;

    // At most three quarters of the slots are full or erased before the table grows
    static size_t grow_limit(size_t cap) { return cap - cap / 4; }
    // The least power of two holding n entries at half load
    static size_t capacity_for(size_t n) {
        size_t cap = kMinCapacity;
        while (cap / 2 < n) cap *= 2;
        return cap;
    }

    size_t find_index(const K &k) const {
        if (!cap_) return 0;
        const size_t mask = cap_ - 1;
        for (size_t i = mix_key_bits(key_bits(k)) & mask;; i = (i + 1) & mask) {
            if (state_[i] == kEmpty) return cap_;
            if (state_[i] == kFull && KeyOf()(slots_[i]) == k) return i;
        }
    }
    size_t next_full(size_t i) const {
        while (i < cap_ && state_[i] != kFull) ++i;
        return i;
    }
    void allocate(size_t cap) {
        slots_ = std::make_unique<Slot[]>(cap);
        state_ = std::make_unique<uint8_t[]>(cap);  // zeroed: every slot empty
        cap_ = cap;
        size_ = 0;
        used_ = 0;
        slots_number_ = ++slot_arrays;
    }
    // Moves the entries into new arrays of `cap` slots. The arrays are allocated before anything
    // moves, so that a failed allocation leaves the table as it was.
    void rehash_to(size_t cap) {
        auto slots = std::make_unique<Slot[]>(cap);
        auto state = std::make_unique<uint8_t[]>(cap);  // zeroed: every slot empty
        const size_t mask = cap - 1;
        for (size_t j = 0; j < cap_; ++j) {
            if (state_[j] != kFull) continue;
            size_t i = mix_key_bits(key_bits(KeyOf()(slots_[j]))) & mask;
            while (state[i] == kFull) i = (i + 1) & mask;
            state[i] = kFull;
            slots[i] = std::move(slots_[j]);
        }
        slots_ = std::move(slots);
        state_ = std::move(state);
        cap_ = cap;
        used_ = size_;
        slots_number_ = ++slot_arrays;
    }

    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<uint8_t[]> state_;
    size_t cap_ = 0;
    size_t size_ = 0;
    size_t used_ = 0;  // full and erased slots
    uint64_t slots_number_ = 0;
};

}  // namespace flat_detail

/// A hash map from an integer or pointer key to a default-constructible value.
template <class K, class V>
class FlatHashMap : public flat_detail::FlatTable<K, std::pair<K, V>, flat_detail::KeyOfPair> {
    using Base = flat_detail::FlatTable<K, std::pair<K, V>, flat_detail::KeyOfPair>;

  public:
    using mapped_type = V;
    using Base::Base;
    using typename Base::iterator;

    /// Adds the key with a value made from the arguments when it is absent. The value is made
    /// before the table changes: a constructor that throws leaves the key absent.
    /// (Always inlined: the redraw adds an entry per drawn path, and a call per entry shows.)
    template <class... Args>
    [[gnu::always_inline]] inline std::pair<iterator, bool> try_emplace(const K &k, Args &&...args) {
        if (size_t i = this->index_of(k); i != this->slot_count()) return {iterator(this, i), false};
        if constexpr (sizeof...(Args) > 0) {
            V v(std::forward<Args>(args)...);
            const size_t i = this->free_slot_for(k);
            std::pair<K, V> &s = this->slot_at(i);
            s.first = k;
            s.second = std::move(v);
            this->fill(i);
            return {iterator(this, i), true};
        } else {
            // A free slot holds a default value already
            const size_t i = this->free_slot_for(k);
            this->slot_at(i).first = k;
            this->fill(i);
            return {iterator(this, i), true};
        }
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(const K &k, Args &&...args) {
        return try_emplace(k, std::forward<Args>(args)...);
    }
    std::pair<iterator, bool> insert(const std::pair<K, V> &p) {
        return try_emplace(p.first, p.second);
    }
    V &operator[](const K &k) { return try_emplace(k).first->second; }
    V &at(const K &k) {
        auto it = this->find(k);
        if (it == this->end()) throw std::out_of_range("FlatHashMap::at");
        return it->second;
    }
    const V &at(const K &k) const {
        auto it = this->find(k);
        if (it == this->end()) throw std::out_of_range("FlatHashMap::at");
        return it->second;
    }
};

/// A hash set of integer or pointer keys.
template <class K>
class FlatHashSet : public flat_detail::FlatTable<K, K, flat_detail::KeyOfSelf> {
    using Base = flat_detail::FlatTable<K, K, flat_detail::KeyOfSelf>;

  public:
    using Base::Base;
    using typename Base::iterator;

    std::pair<iterator, bool> insert(const K &k) {
        if (size_t i = this->index_of(k); i != this->slot_count()) return {iterator(this, i), false};
        const size_t i = this->free_slot_for(k);
        this->slot_at(i) = k;
        this->fill(i);
        return {iterator(this, i), true};
    }
    std::pair<iterator, bool> emplace(const K &k) { return insert(k); }
};

/// A map of a few entries (the draw modes of one path) kept inline, searched in order; more
/// than N entries spill into a vector.
template <class K, class V, size_t N = 2>
class InlineMap {
  public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using size_type = size_t;

    using iterator = flat_detail::IndexIter<InlineMap, value_type>;
    using const_iterator = flat_detail::IndexIter<const InlineMap, const value_type>;

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, n_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, n_); }

    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }

    iterator find(const K &k) { return iterator(this, index_of(k)); }
    const_iterator find(const K &k) const { return const_iterator(this, index_of(k)); }
    size_t count(const K &k) const { return index_of(k) != n_ ? 1 : 0; }

    template <class... Args>
    std::pair<iterator, bool> try_emplace(const K &k, Args &&...args) {
        if (size_t i = index_of(k); i != n_) return {iterator(this, i), false};
        value_type p(k, V(std::forward<Args>(args)...));
        if (n_ < N)
            inline_[n_] = std::move(p);
        else
            spill_.push_back(std::move(p));
        ++n_;
        return {iterator(this, n_ - 1), true};
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(const K &k, Args &&...args) {
        return try_emplace(k, std::forward<Args>(args)...);
    }
    std::pair<iterator, bool> insert(const value_type &p) { return try_emplace(p.first, p.second); }
    V &operator[](const K &k) { return try_emplace(k).first->second; }
    V &at(const K &k) {
        const size_t i = index_of(k);
        if (i == n_) throw std::out_of_range("InlineMap::at");
        return at_index(i).second;
    }

    /// Removes the entry; the last entry takes its place, and the returned iterator points there.
    iterator erase(const_iterator it) {
        const size_t i = it.index();
        if (i + 1 != n_) at_index(i) = std::move(at_index(n_ - 1));
        if (n_ > N)
            spill_.pop_back();
        else
            inline_[n_ - 1] = value_type{};
        --n_;
        return iterator(this, i);
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    size_t erase(const K &k) {
        const size_t i = index_of(k);
        if (i == n_) return 0;
        erase(const_iterator(this, i));
        return 1;
    }
    void clear() {
        for (size_t i = 0; i < N; ++i) inline_[i] = value_type{};
        spill_.clear();
        n_ = 0;
    }

  private:
    template <class, class>
    friend class flat_detail::IndexIter;
    value_type &value_at(size_t i) { return at_index(i); }
    const value_type &value_at(size_t i) const { return at_index(i); }
    size_t next_index(size_t i) const { return i + 1; }

    value_type &at_index(size_t i) { return i < N ? inline_[i] : spill_[i - N]; }
    const value_type &at_index(size_t i) const { return i < N ? inline_[i] : spill_[i - N]; }
    size_t index_of(const K &k) const {
        for (size_t i = 0; i < n_; ++i) {
            if (at_index(i).first == k) return i;
        }
        return n_;
    }

    value_type inline_[N] = {};
    std::vector<value_type> spill_;
    size_t n_ = 0;
};

/// A set of integer keys kept in one array in the order they were added; erasing a key moves
/// the last key into its place. Walking the set reads that array from start to end. A small set
/// is searched by scanning the array, a larger one through a flat index from key to place.
template <class K>
class OrderedSet {
  public:
    using key_type = K;
    using value_type = K;
    using size_type = size_t;
    using const_iterator = typename std::vector<K>::const_iterator;
    using iterator = const_iterator;

    const_iterator begin() const { return keys_.begin(); }
    const_iterator end() const { return keys_.end(); }

    size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    bool contains(const K &k) const { return place_of(k) != keys_.size(); }
    size_t count(const K &k) const { return contains(k) ? 1 : 0; }
    /// Starts loading what a search for the key reads first (see FlatTable::prefetch).
    [[gnu::always_inline]] inline void prefetch(const K &k) const {
        if (indexed_) index_.prefetch(k);
    }

    std::pair<const_iterator, bool> insert(const K &k) {
        if (size_t i = place_of(k); i != keys_.size()) return {keys_.begin() + (ptrdiff_t)i, false};
        keys_.push_back(k);
        if (indexed_)
            index_[k] = keys_.size() - 1;
        else if (keys_.size() > kScanned)
            build_index();
        return {keys_.end() - 1, true};
    }
    size_t erase(const K &k) {
        const size_t i = place_of(k);
        if (i == keys_.size()) return 0;
        const K last = keys_.back();
        keys_[i] = last;
        keys_.pop_back();
        if (indexed_) {
            index_.erase(k);
            if (i < keys_.size()) index_[last] = i;
        }
        return 1;
    }
    void clear() {
        keys_.clear();
        index_.clear();
        indexed_ = false;
    }
    void reserve(size_t n) { keys_.reserve(n); }

  private:
    // Up to this many keys a scan of the array is cheaper than a search of an index
    static constexpr size_t kScanned = 16;

    size_t place_of(const K &k) const {
        if (indexed_) {
            auto it = index_.find(k);
            return it == index_.end() ? keys_.size() : it->second;
        }
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == k) return i;
        }
        return keys_.size();
    }
    void build_index() {
        index_.reserve(keys_.size());
        for (size_t i = 0; i < keys_.size(); ++i) index_[keys_[i]] = i;
        indexed_ = true;
    }

    std::vector<K> keys_;
    FlatHashMap<K, size_t> index_;
    bool indexed_ = false;
};

}  // namespace geocmd
