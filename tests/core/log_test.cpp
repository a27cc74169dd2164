/*
 * Checks how MessageLog prefixes messages by level, holds them while no sink is set, and routes
 * lattice messages separately, reading the results from a CollectingLogSink.
 */
#include "core/text/log.h"

#include <gtest/gtest.h>

namespace zan {
namespace {

TEST(MessageLog, PrefixesByLevel) {
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  log.Log(0, "plain");
  log.Log(1, "bad");
  log.Log(2, "careful");
  log.Log(3, "bare");
  // A level without a prefix of its own is treated like level 0; only level 3 goes out bare.
  log.Log(7, "other");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"   plain", " ERROR bad", " WARNING careful", "bare",
                                                   "   other"}));
}

TEST(MessageLog, HoldsLinesUntilASinkExists) {
  MessageLog log;
  log.Log(0, "first");
  log.LatticeMessage("second");
  CollectingLogSink sink;
  // Setting the sink delivers the held lines in their original order and empties the store.
  log.SetSink(&sink);
  log.Log(0, "third");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"   first", "second", "   third"}));
  EXPECT_TRUE(log.HeldLines().empty());
}

TEST(MessageLog, LatticeMessagesFollowTheRedirection) {
  MessageLog log;
  CollectingLogSink main, editor;
  log.SetSink(&main);
  log.SetLatticeSink(&editor);
  log.LatticeMessage("LATTICE ERROR > x");
  // A null lattice sink ends the redirection, so lattice messages reach the main sink again.
  log.SetLatticeSink(nullptr);
  log.LatticeMessage("back");
  EXPECT_EQ(editor.lines, std::vector<std::string>{"LATTICE ERROR > x"});
  EXPECT_EQ(main.lines, std::vector<std::string>{"back"});
}

}  // namespace
}  // namespace zan
