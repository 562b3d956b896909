// One helper thread that runs one job at a time beside the thread that owns
// it, for a writer that hands every other band of an image to a second core.
//
// Rules: the owner calls Start and Wait in turn, never Start twice without a
// Wait between; a job touches only what the owner leaves alone until Wait
// returns. Wait is the only point at which the job's writes become visible
// to the owner. When no thread can be had, Start runs the job on the caller,
// so a writer never fails for want of a thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mirelva {

class BandWorker {
 public:
  BandWorker();
  ~BandWorker();
  BandWorker(const BandWorker&) = delete;
  BandWorker& operator=(const BandWorker&) = delete;

  void Start(std::function<void()> job);
  void Wait();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // set by Start, cleared by the worker when done
  bool closing_ = false;
  std::thread thread_;  // not joinable when none could be started
};

}  // namespace mirelva
