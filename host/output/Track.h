// A run's samples as a picture needs them, in room that does not grow with the run: every stride-th step
// is kept, and when the kept ones fill the room, every other one is dropped and the stride doubles. The
// first step and the latest one always stay, so that a line through the samples spans the whole run.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

template <typename T>
class BoundedTrack {
 public:
  // most: the samples kept at steps that are multiples of the stride; the latest step may add one more.
  explicit BoundedTrack(std::size_t most) : most_(most < 2 ? 2 : most) { kept_.reserve(most_ + 1); }

  void add(const T& sample) {
    if (latestApart_) kept_.pop_back();
    if (added_ % stride_ == 0 && kept_.size() == most_) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < kept_.size(); i += 2) kept_[n++] = kept_[i];
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(n), kept_.end());
      stride_ *= 2;
    }
    latestApart_ = added_ % stride_ != 0;
    kept_.push_back(sample);
    ++added_;
  }

  // In step order: steps 0, stride, 2 stride, ..., and the latest.
  const std::vector<T>& samples() const { return kept_; }
  std::size_t added() const { return added_; }
  std::size_t stride() const { return stride_; }
  std::size_t most() const { return most_; }

 private:
  std::size_t most_;
  std::size_t stride_ = 1;
  std::size_t added_ = 0;
  bool latestApart_ = false;  // the last of kept_ is the latest step, off the stride
  std::vector<T> kept_;
};

// The mean over the run of a quantity sampled at its steps, trapezoidal in time: the last sample for a run
// of one time, NaN before any.
class TimeMean {
 public:
  void add(double time, double v) {
    if (count_ == 0)
      first_ = time;
    else
      integral_ += 0.5 * (v + last_) * (time - lastTime_);
    last_ = v;
    lastTime_ = time;
    ++count_;
  }
  double value() const {
    if (count_ == 0) return std::numeric_limits<double>::quiet_NaN();
    return lastTime_ == first_ ? last_ : integral_ / (lastTime_ - first_);
  }
  double last() const { return last_; }

 private:
  double integral_ = 0.0, last_ = 0.0, first_ = 0.0, lastTime_ = 0.0;
  long count_ = 0;
};
