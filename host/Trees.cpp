#include "Trees.h"

// An empty root (five zero counts) until the tree classes are in.
std::vector<char> projectConfiguration(const Case&, long) {
  return std::vector<char>(40, 0);
}
std::vector<char> fsiConfiguration(const Case&) {
  return std::vector<char>(40, 0);
}
