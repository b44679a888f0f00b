#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <sstream>
#include <string>
#include <system_error>

#include "velunor/client/reliability/store.hpp"

namespace velunor::client::reliability::store {
namespace {

TEST(ReliabilityQueueStorageCause, ClassifiesOperatingSystemErrors) {
  struct Case {
    std::error_code error;
    ReliabilityQueueStorageCause cause;
  };
  const Case cases[] = {
      {{EIO, std::generic_category()}, ReliabilityQueueStorageCause::Io},
      {{EACCES, std::generic_category()}, ReliabilityQueueStorageCause::PermissionDenied},
      {{EPERM, std::system_category()}, ReliabilityQueueStorageCause::PermissionDenied},
      {{ENOSPC, std::system_category()}, ReliabilityQueueStorageCause::NoSpace},
      {{EDQUOT, std::generic_category()}, ReliabilityQueueStorageCause::NoSpace},
      {{ENOENT, std::generic_category()}, ReliabilityQueueStorageCause::Unknown},
      {{EWOULDBLOCK, std::generic_category()}, ReliabilityQueueStorageCause::Unknown},
      {{}, ReliabilityQueueStorageCause::Unknown},
      // A value that means EIO only in another category is not an I/O error.
      {std::error_code(EIO, std::iostream_category()), ReliabilityQueueStorageCause::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(classify(c.error), c.cause) << c.error.message();
}

TEST(MemoryReliabilityQueueStore, KeepsQueueAndMarkerApartUntilErased) {
  MemoryReliabilityQueueStore store;
  EXPECT_EQ(store.prepare(), (ReliabilityQueuePrepared{false, true}));
  EXPECT_EQ(store.load_queue(100), ReliabilityQueueRead{ReliabilityQueueAbsent{}});
  EXPECT_EQ(store.load_marker(100), ReliabilityQueueRead{ReliabilityQueueAbsent{}});

  EXPECT_EQ(store.save_queue("queue"), ReliabilityQueueWrite::Done);
  EXPECT_EQ(store.save_marker("marker"), ReliabilityQueueWrite::Done);
  EXPECT_EQ(store.load_queue(5), ReliabilityQueueRead{ReliabilityQueueFound{"queue"}});
  EXPECT_EQ(store.load_queue(4), ReliabilityQueueRead{ReliabilityQueueUnusable{}});
  EXPECT_EQ(store.load_marker(6), ReliabilityQueueRead{ReliabilityQueueFound{"marker"}});

  EXPECT_EQ(store.save_queue_reporting("again", false), ReliabilityQueueWrite::Done);
  EXPECT_EQ(store.load_queue(5), ReliabilityQueueRead{ReliabilityQueueFound{"again"}});
  EXPECT_EQ(store.save_marker(std::nullopt), ReliabilityQueueWrite::Done);
  EXPECT_EQ(store.load_marker(6), ReliabilityQueueRead{ReliabilityQueueAbsent{}});
  EXPECT_EQ(store.load_queue(5), ReliabilityQueueRead{ReliabilityQueueFound{"again"}});

  EXPECT_EQ(store.save_marker("marker"), ReliabilityQueueWrite::Done);
  EXPECT_EQ(store.erase(), ReliabilityQueueWrite::Done);
  EXPECT_EQ(store.load_queue(100), ReliabilityQueueRead{ReliabilityQueueAbsent{}});
  EXPECT_EQ(store.load_marker(100), ReliabilityQueueRead{ReliabilityQueueAbsent{}});
  EXPECT_FALSE(store.has_storage_diagnostic());
  EXPECT_FALSE(store.drain_storage_diagnostic());

  std::ostringstream debug;
  debug << static_cast<const ReliabilityQueueStore&>(store);
  EXPECT_EQ(debug.str(), "MemoryReliabilityQueueStore");
}

}  // namespace
}  // namespace velunor::client::reliability::store
