// Configuration trees: the named tree of typed, array-valued variables that carries the host's
// configuration, its binary form (Serializer) and its text dump (PrintVisitor). Everything is inline here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contract.h"

// Named variables of one element type. Every variable is an array; a single value has length 1.
template <typename T>
class VariableMap {
 public:
  // Lookup-or-insert: a missing key is created with an empty array.
  std::vector<T>& operator[](const std::string& key) { return variables[key]; }

  // Every key, in ascending byte order (unsigned bytes; a prefix sorts before its extensions).
  std::vector<std::string> getKeys() const {
    std::vector<std::string> keys;
    keys.reserve(variables.size());
    for (const auto& entry : variables) keys.push_back(entry.first);
    return keys;
  }

  std::map<std::string, std::vector<T>> variables;
};

// A node's variables. The serialized form and the text dump both take the maps in this order.
struct TreeData {
  VariableMap<double> doubles;
  VariableMap<int> ints;
  VariableMap<long long> longs;
  VariableMap<std::string> strings;
};

// A named node with its variables and its children, in the order in which they were added.
template <typename T>
class Tree {
 public:
  // The walk protocol of visit: nodeEntered, accept, the children (if traverseChildren), nodeExited.
  class TreeVisitor {
   public:
    virtual ~TreeVisitor() = default;
    virtual void accept(Tree& node) = 0;
    virtual void nodeEntered(Tree&) {}
    virtual void nodeExited(Tree&) {}
    virtual bool traverseChildren(Tree&) { return true; }
  };

  Tree() = default;
  explicit Tree(std::string name) : name(std::move(name)) {}

  // Pre-order, depth first. The children are counted again after each one, so children that accept adds
  // to this node are visited in the same walk (the reader builds the tree this way).
  void visit(TreeVisitor& visitor) {
    visitor.nodeEntered(*this);
    visitor.accept(*this);
    if (visitor.traverseChildren(*this)) {
      for (std::size_t i = 0; i < children.size(); ++i) {
        // Held for the call: the child stays alive even if a visitor drops it from this node.
        const std::shared_ptr<Tree> child = children[i];
        child->visit(visitor);
      }
    }
    visitor.nodeExited(*this);
  }

  std::string name;
  T data;
  std::vector<std::shared_ptr<Tree>> children;
};

namespace project_data {

// The fixed texts of the reader's checks, per type read.
template <typename T>
struct Checks;

template <>
struct Checks<unsigned long> {
  static constexpr contract::Site get{"sizeof(T) <= (buffer.size() - position)", contract::kProjectDataFile,
                                      365, "T Serializer::get() [with T = unsigned long]"};
};
template <>
struct Checks<double> {
  static constexpr contract::Site getArray{
      "sz*sizeof(T) <= (buffer.size() - position)", contract::kProjectDataFile, 382,
      "std::vector<T, std::allocator<T>> Serializer::getArray() [with T = double]"};
};
template <>
struct Checks<int> {
  static constexpr contract::Site getArray{
      "sz*sizeof(T) <= (buffer.size() - position)", contract::kProjectDataFile, 382,
      "std::vector<T, std::allocator<T>> Serializer::getArray() [with T = int]"};
};
template <>
struct Checks<long long> {
  static constexpr contract::Site getArray{
      "sz*sizeof(T) <= (buffer.size() - position)", contract::kProjectDataFile, 382,
      "std::vector<T, std::allocator<T>> Serializer::getArray() [with T = long long]"};
};

inline constexpr contract::Site kTextTerminator{"terminator != nullptr", contract::kProjectDataFile, 372,
                                                "std::string Serializer::getString()"};
// The walk and the destruction of a tree recurse once per level: a buffer nesting children without end
// would overflow the stack in either, so no node below the limit is ever created.
inline constexpr contract::Site kNestingDepth{"childCount == 0 || depth < maxDepth",
                                              contract::kProjectDataFile, 392,
                                              "virtual void Serializer::loadData(Tree<TreeData>&)"};

}  // namespace project_data

// Reads and writes the binary form of a tree: each node's record in pre-order, the root's record first.
// A record holds the four variable sections (count, then per variable its key text, element count and
// elements as raw little-endian bytes) and the names of the node's children; the root's name is not stored.
// Counts are 8 bytes, texts end with a zero byte.
class Serializer : public Tree<TreeData>::TreeVisitor {
 public:
  // buffer is not owned and must outlive the serializer.
  explicit Serializer(std::vector<char>& buffer) : buffer(buffer) {}
  ~Serializer() override = default;

  void accept(Tree<TreeData>& node) override {
    if (storing)
      storeData(node);
    else
      loadData(node);
  }
  void nodeEntered(Tree<TreeData>&) override { ++depth; }
  void nodeExited(Tree<TreeData>&) override { --depth; }

  // Reads one tree from the start of buffer into tree, adding to what tree already holds. Bytes after the
  // tree's last record are ignored. A read past the end of buffer, or a tree of more than maxDepth levels,
  // stops the process with a diagnostic.
  //
  // A count may announce far more records than the bytes hold, and every record costs the tree many times
  // its bytes (a node for a one-byte name, a std::string for a one-byte text). So load first walks the
  // whole buffer making the reading's checks in the reading's order and building nothing: a buffer that
  // fails stops at the very check the reading would fail at, with nothing allocated for it. Only a buffer
  // that passes is read, its arrays reserved at their exact sizes. The bytes alone decide the walk while
  // tree has no children; into a tree that has some (the new records then land in its old children, which
  // the library never does) the buffer is read unchecked.
  virtual void load(Tree<TreeData>& tree) {
    storing = false;
    countsFit = false;
    if (tree.children.empty()) {
      checkTree();
      countsFit = true;
    }
    position = 0;
    depth = 0;
    tree.visit(*this);
    countsFit = false;
  }

  // Appends tree's serialization to buffer, after whatever it already holds.
  virtual void store(Tree<TreeData>& tree) {
    storing = true;
    countsFit = false;
    tree.visit(*this);
  }

  // Reads one node record. Entries with an empty array create no key; a repeated key takes the later
  // non-empty array. The children named in the record are appended, and visit then reads their records.
  virtual void loadData(Tree<TreeData>& node) {
    loadSection(node.data.doubles);
    loadSection(node.data.ints);
    loadSection(node.data.longs);
    const auto stringVariables = get<unsigned long>();
    for (unsigned long v = 0; v < stringVariables; ++v) {
      std::string key = getString();
      const auto n = get<unsigned long>();
      std::vector<std::string> values;
      if (countsFit) values.reserve(n);
      for (unsigned long k = 0; k < n; ++k) values.push_back(getString());
      if (!values.empty()) node.data.strings[key] = std::move(values);
    }
    const auto childCount = get<unsigned long>();
    contract::require(childCount == 0 || depth < maxDepth, project_data::kNestingDepth);
    if (countsFit) node.children.reserve(node.children.size() + childCount);
    for (unsigned long c = 0; c < childCount; ++c)
      node.children.push_back(std::make_shared<Tree<TreeData>>(getString()));
  }

  // Writes one node record: every key in ascending order, empty arrays included, then the children's names.
  virtual void storeData(Tree<TreeData>& node) {
    storeSection(node.data.doubles);
    storeSection(node.data.ints);
    storeSection(node.data.longs);
    const std::vector<std::string> keys = node.data.strings.getKeys();
    put(keys.size());
    for (const std::string& key : keys) {
      putString(key);
      const std::vector<std::string>& values = node.data.strings[key];
      put(values.size());
      for (const std::string& value : values) putString(value);
    }
    put(node.children.size());
    for (const auto& child : node.children) putString(child->name);
  }

  // One value at position; the format uses it for every count.
  template <typename T>
  T get() {
    contract::require(sizeof(T) <= buffer.size() - position, project_data::Checks<T>::get);
    T value;
    std::memcpy(&value, buffer.data() + position, sizeof(T));
    position += sizeof(T);
    return value;
  }

  // A count, then that many elements copied as one block.
  template <typename T>
  std::vector<T> getArray() {
    const auto sz = arrayLength<T>();
    std::vector<T> values(sz);
    if (sz != 0) std::memcpy(values.data(), buffer.data() + position, sz * sizeof(T));
    position += sz * sizeof(T);
    return values;
  }

  // The text at position, up to its zero byte, which must lie inside buffer; position moves past it.
  std::string getString() {
    std::string text(buffer.data() + position, textLength());
    position += text.size() + 1;
    return text;
  }

  // Appends one count (8 bytes).
  void put(unsigned long value) {
    const std::size_t at = buffer.size();
    buffer.resize(at + sizeof(value));
    std::memcpy(buffer.data() + at, &value, sizeof(value));
  }

  // Appends the count, then the elements as one block.
  template <typename T>
  void putArray(const std::vector<T>& values) {
    put(values.size());
    if (values.empty()) return;
    const std::size_t at = buffer.size();
    buffer.resize(at + values.size() * sizeof(T));
    std::memcpy(buffer.data() + at, values.data(), values.size() * sizeof(T));
  }

  // Appends the text's bytes and a zero byte. A zero byte inside text would not read back.
  void putString(const std::string& text) {
    buffer.insert(buffer.end(), text.c_str(), text.c_str() + text.size() + 1);
  }

  std::vector<char>& buffer;
  // True while storing: accept then writes records instead of reading them.
  bool storing = false;
  // Offset of the next byte to read; never beyond buffer.size() while reading.
  std::size_t position = 0;
  // Levels of the tree being walked, the root being level 1.
  std::size_t depth = 0;
  // The deepest tree the reader builds, in levels: far beyond any configuration, and shallow enough that
  // walking and destroying it stays within the stack of a host's worker thread.
  static constexpr std::size_t maxDepth = 1000;

 private:
  static_assert(sizeof(unsigned long) == 8 && sizeof(int) == 4 && sizeof(long long) == 8 &&
                    sizeof(double) == 8,
                "the format has 8-byte counts and 8/4/8-byte elements");

  // Set while load reads a buffer that checkTree has passed: every count is then known to fit.
  bool countsFit = false;

  // The length of the text at position, whose zero byte must lie inside buffer.
  std::size_t textLength() const {
    const std::size_t remaining = buffer.size() - position;
    const char* start = buffer.data() + position;
    const void* terminator = remaining == 0 ? nullptr : std::memchr(start, 0, remaining);
    contract::require(terminator != nullptr, project_data::kTextTerminator);
    return static_cast<std::size_t>(static_cast<const char*>(terminator) - start);
  }

  // The element count of an array at position, checked against the bytes left for its elements.
  template <typename T>
  unsigned long arrayLength() {
    const auto sz = get<unsigned long>();
    // Divided rather than multiplied, so that a huge count cannot wrap around and pass; checked before
    // anything is allocated for the elements.
    contract::require(sz <= (buffer.size() - position) / sizeof(T), project_data::Checks<T>::getArray);
    return sz;
  }

  // Walks the buffer as load reads it, from the start, making every check of the reading in its order and
  // building nothing. The walk needs, per level of the open subtree, the number of children whose records
  // are still to come; the nesting check bounds it to maxDepth levels.
  void checkTree() {
    position = 0;
    std::vector<unsigned long> pending;  // pending[i]: the records still to come at level i + 2
    depth = 1;
    for (;;) {
      const unsigned long children = checkRecord();
      if (children != 0) pending.push_back(children);
      while (!pending.empty() && pending.back() == 0) pending.pop_back();
      if (pending.empty()) return;
      --pending.back();
      depth = pending.size() + 1;
    }
  }

  // The checks of loadData on one record, in its order; returns the number of children the record names.
  unsigned long checkRecord() {
    checkSection<double>();
    checkSection<int>();
    checkSection<long long>();
    const auto stringVariables = get<unsigned long>();
    for (unsigned long v = 0; v < stringVariables; ++v) {
      skipText();
      const auto n = get<unsigned long>();
      for (unsigned long k = 0; k < n; ++k) skipText();
    }
    const auto childCount = get<unsigned long>();
    contract::require(childCount == 0 || depth < maxDepth, project_data::kNestingDepth);
    for (unsigned long c = 0; c < childCount; ++c) skipText();
    return childCount;
  }

  template <typename T>
  void checkSection() {
    const auto count = get<unsigned long>();
    for (unsigned long v = 0; v < count; ++v) {
      skipText();
      const auto sz = arrayLength<T>();
      position += sz * sizeof(T);
    }
  }

  void skipText() { position += textLength() + 1; }

  template <typename T>
  void loadSection(VariableMap<T>& map) {
    const auto count = get<unsigned long>();
    for (unsigned long v = 0; v < count; ++v) {
      std::string key = getString();
      std::vector<T> values = getArray<T>();
      if (!values.empty()) map[key] = std::move(values);
    }
  }

  template <typename T>
  void storeSection(VariableMap<T>& map) {
    const std::vector<std::string> keys = map.getKeys();
    put(keys.size());
    for (const std::string& key : keys) {
      putString(key);
      putArray(map[key]);
    }
  }
};

// Writes a tree to standard output as indented text: per node its name, then one line per variable
// ("key = " and every element followed by ","), maps in the order doubles, ints, longs, strings and keys in
// ascending order, then the children with their subtrees. A node at depth d is indented by
// indent + 2 (d + 1) spaces, its variables by 2 more.
class PrintVisitor : public Tree<TreeData>::TreeVisitor {
 public:
  explicit PrintVisitor(int indent = 0) : indent(indent) {}
  ~PrintVisitor() override = default;

  void accept(Tree<TreeData>& node) override {
    std::cout << spaces(indent) << node.name << std::endl;
    printSection(node.data.doubles);
    printSection(node.data.ints);
    printSection(node.data.longs);
    printSection(node.data.strings);
  }
  void nodeEntered(Tree<TreeData>&) override { indent += 2; }
  void nodeExited(Tree<TreeData>&) override { indent -= 2; }

  // Current indentation in spaces; back at its starting value after a walk.
  int indent;

 private:
  static std::string spaces(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

  template <typename T>
  void printSection(const VariableMap<T>& map) const {
    for (const auto& [key, values] : map.variables) {
      std::cout << spaces(indent + 2) << key << " = ";
      for (const T& value : values) std::cout << value << ",";
      std::cout << std::endl;
    }
  }
};
