// Hand-written tree buffers: the fields of the binary format, appended one after another.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProjectData.h"

class Bytes {
 public:
  Bytes& count(std::uint64_t n) { return raw(&n, sizeof(n)); }
  Bytes& text(const std::string& s) { return raw(s.c_str(), s.size() + 1); }
  template <typename T>
  Bytes& elements(const std::vector<T>& values) {
    return raw(values.data(), values.size() * sizeof(T));
  }
  // A key with its count and elements, as one variable of a numeric section.
  template <typename T>
  Bytes& variable(const std::string& key, const std::vector<T>& values) {
    return text(key).count(values.size()).elements(values);
  }
  // A record with no variables and no children.
  Bytes& emptyRecord() { return count(0).count(0).count(0).count(0).count(0); }
  Bytes& append(const std::vector<char>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }

  std::vector<char> bytes;

 private:
  Bytes& raw(const void* p, std::size_t n) {
    if (n == 0) return *this;
    const char* c = static_cast<const char*>(p);
    bytes.insert(bytes.end(), c, c + n);
    return *this;
  }
};

// The worked example, 126 bytes: g = (1.0), k = (-2), s = (x) and one child c without anything.
inline std::vector<char> workedExample() {
  const unsigned char b[] = {
      0x01, 0,    0,    0,    0, 0, 0,    0,     // D = 1
      'g',  0,                                   // key g
      0x01, 0,    0,    0,    0, 0, 0,    0,     // n = 1
      0,    0,    0,    0,    0, 0, 0xF0, 0x3F,  // 1.0
      0x01, 0,    0,    0,    0, 0, 0,    0,     // I = 1
      'k',  0,                                   // key k
      0x01, 0,    0,    0,    0, 0, 0,    0,     // n = 1
      0xFE, 0xFF, 0xFF, 0xFF,                    // -2
      0,    0,    0,    0,    0, 0, 0,    0,     // L = 0
      0x01, 0,    0,    0,    0, 0, 0,    0,     // S = 1
      's',  0,                                   // key s
      0x01, 0,    0,    0,    0, 0, 0,    0,     // n = 1
      'x',  0,                                   // element x
      0x01, 0,    0,    0,    0, 0, 0,    0,     // C = 1
      'c',  0,                                   // child name c
      0,    0,    0,    0,    0, 0, 0,    0,    0, 0,
      0,    0,    0,    0,    0, 0, 0,    0,    0, 0,  // record of c: five zero counts
      0,    0,    0,    0,    0, 0, 0,    0,    0, 0,
      0,    0,    0,    0,    0, 0, 0,    0,    0, 0,
  };
  return std::vector<char>(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(b) + sizeof(b));
}

// The tree of the worked example, built through the API.
inline Tree<TreeData> workedExampleTree() {
  Tree<TreeData> t;
  t.data.doubles["g"] = {1.0};
  t.data.ints["k"] = {-2};
  t.data.strings["s"] = {"x"};
  t.children.push_back(std::make_shared<Tree<TreeData>>("c"));
  return t;
}

// Whole-tree equality: names, the four maps and the children, recursively.
inline bool sameTree(const Tree<TreeData>& a, const Tree<TreeData>& b) {
  if (a.name != b.name || a.data.doubles.variables != b.data.doubles.variables ||
      a.data.ints.variables != b.data.ints.variables || a.data.longs.variables != b.data.longs.variables ||
      a.data.strings.variables != b.data.strings.variables || a.children.size() != b.children.size())
    return false;
  for (std::size_t i = 0; i < a.children.size(); ++i)
    if (!sameTree(*a.children[i], *b.children[i])) return false;
  return true;
}
