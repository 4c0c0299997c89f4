#include <pthread.h>

#include <cstring>

#include "fatal.hpp"
#include "selvo/app_config.hpp"

namespace selvo {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct Job {
  const Settings* settings;
  std::optional<fw::Context> context;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  job->context = build_context(*job->settings);
  return nullptr;
}

}  // namespace

fw::Context build_context_on_big_stack(const Settings& settings) {
  Job job{&settings, std::nullopt};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    detail::fatal(std::string("cannot start the configuration thread: ") + std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, context_stack_size);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) detail::fatal(std::string("cannot start the configuration thread: ") + std::strerror(rc));
  if (int jr = pthread_join(thread, nullptr); jr != 0)
    detail::fatal(std::string("cannot join the configuration thread: ") + std::strerror(jr));
  return std::move(*job.context);
}

}  // namespace selvo
