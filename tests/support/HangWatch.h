#pragma once
// Ends the test program when a call does not come back in time. A call that hangs inside the
// SQLite library (a query that never ends) processes no events, so no timer of the thread it
// blocks can stop it: this watch runs on a thread of its own and fails the run from there.
//
//     {
//         HangWatch watch(20000, "a click on the file");
//         ... the call ...
//     }   // back in time: the watch is disarmed

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace duvo::test {

class HangWatch {
public:
    HangWatch(int timeoutMs, std::string what)
        : FWhat(std::move(what)), FThread([this, timeoutMs] {
              std::unique_lock<std::mutex> lock(FLock);
              if (!FDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FDisarmed; })) {
                  std::fprintf(stderr, "FAIL!  : %s did not come back within %d ms: the program hangs\n",
                               FWhat.c_str(), timeoutMs);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDisarmed = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    HangWatch(const HangWatch &) = delete;
    HangWatch &operator=(const HangWatch &) = delete;

private:
    std::string FWhat;
    std::mutex FLock;
    std::condition_variable FDone;
    bool FDisarmed = false;
    std::thread FThread;   // last: started once the members above exist
};

} // namespace duvo::test
