// Configuration trees: the named tree of typed, array-valued variables that carries the host's
// configuration.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

template <typename T>
class VariableMap {
 public:
  std::map<std::string, std::vector<T>> variables;
};

struct TreeData {
  VariableMap<double> doubles;
  VariableMap<int> ints;
  VariableMap<long long> longs;
  VariableMap<std::string> strings;
};

template <typename T>
class Tree {
 public:
  Tree() = default;
  explicit Tree(std::string name) : name(std::move(name)) {}

  std::string name;
  T data;
  std::vector<std::shared_ptr<Tree<T>>> children;
};
