// The page channel on the fake backend: what a page's message may do depends on the window it
// arrived on and the access list, never on anything the message says about itself.
#include "platform/page_channel.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_shell.h"

namespace bw::platform::channel {
namespace {

using fake::FakeShell;

// These two build the expected replies with the channel's own reply functions, so the tests
// compare whole reply strings without fixing the wire format here.
std::string ok(const Json& value) { return reply_ok(value); }
std::string err(const std::string& text) { return reply_error(text); }

// Gives each test three open windows with different rights: stage may call one command, team may
// call three commands and the listen, emit and close operations, and other is missing from the
// access list altogether.
class PageChannelTest : public ::testing::Test {
 protected:
  PageChannelTest() {
    AccessList access;
    access.allowed["stage"] = {"stage_post"};
    access.allowed["team"] = {"art_state",       "fails",         "throws",
                              shell_op::kListen, shell_op::kEmit, shell_op::kClose};
    shell_.set_access_list(access);
    // Echoes who called what; "fails" and "throws" stand for a command's refusal and fault.
    shell_.set_command_handler([this](const std::string& label, const std::string& name,
                                      const Json& args) -> CommandResult {
      // Counted before the refusal and the throw, so calls_ tells whether the handler was entered,
      // not whether the command succeeded.
      ++calls_;
      if (name == "fails") return std::unexpected(std::string("no such pet"));
      if (name == "throws") throw std::runtime_error("boom");
      return Json{{"label", label}, {"name", name}, {"args", args}};
    });
    // EXPECT and not ASSERT, because ASSERT returns from the function and GoogleTest does not
    // allow that in a constructor.
    for (const char* label : {"stage", "team", "other"})
      EXPECT_TRUE(shell_.build_window({.label = label}));
  }

  FakeShell shell_;
  int calls_ = 0;
};

TEST_F(PageChannelTest, AdmitsByTheCallingWindowAndTheAccessList) {
  // One message and the whole reply it must get. reaches_handler is separate from the reply
  // because a failing command also answers with an error, yet it did run; a refused or malformed
  // message must be answered without running the handler.
  struct Case {
    const char* what;
    const char* label;
    std::string text;
    std::string reply;
    bool reaches_handler;
  };
  const Json echo_stage = {{"label", "stage"}, {"name", "stage_post"}, {"args", {{"v", 1}}}};
  const Json echo_team = {{"label", "team"}, {"name", "art_state"}, {"args", Json::object()}};
  // The malformed messages come from team, which holds the listen and emit rights, so a bad event
  // name is answered with kInvalidEventName and not with a refusal. The size cases sit just past
  // their limits: 257 letters against 256 bytes, 129 against 128 characters, and a payload of
  // kMaxMessageBytes that the surrounding JSON pushes over the limit.
  const Case cases[] = {
      {"a stage window's one command", "stage",
       R"({"op":"invoke","name":"stage_post","args":{"v":1}})", ok(echo_stage), true},
      {"a bar command from a stage window", "stage", R"({"op":"invoke","name":"art_state"})",
       err(refusal_text("stage", "art_state")), false},
      {"a listen the stage windows are not given", "stage", R"({"op":"listen","event":"art"})",
       err(refusal_text("stage", shell_op::kListen)), false},
      {"a close the stage windows are not given", "stage", R"({"op":"close"})",
       err(refusal_text("stage", shell_op::kClose)), false},
      {"missing args become {}", "team", R"({"op":"invoke","name":"art_state"})", ok(echo_team),
       true},
      {"a window the list does not name", "other", R"({"op":"invoke","name":"art_state"})",
       err(refusal_text("other", "art_state")), false},
      {"a label in the message changes nothing", "stage",
       R"({"op":"invoke","name":"art_state","label":"team"})",
       err(refusal_text("stage", "art_state")), false},
      {"a command's refusal", "team", R"({"op":"invoke","name":"fails"})", err("no such pet"),
       true},
      {"a command that throws", "team", R"({"op":"invoke","name":"throws"})",
       err("command failed: boom"), true},
      {"an emit", "team", R"({"op":"emit","event":"art","payload":{"pets":{}}})", ok(nullptr),
       false},
      {"not JSON", "team", "not json", err(kInvalidMessage), false},
      {"not an object", "team", "[]", err(kInvalidMessage), false},
      {"no op", "team", R"({"name":"art_state"})", err(kInvalidMessage), false},
      {"an unknown op", "team", R"({"op":"fly"})", err(kInvalidMessage), false},
      {"an invoke without a name", "team", R"({"op":"invoke"})", err(kInvalidMessage), false},
      {"an empty command name", "team", R"({"op":"invoke","name":""})", err(kInvalidMessage),
       false},
      {"a command name past 256 bytes", "team",
       R"({"op":"invoke","name":")" + std::string(257, 'a') + R"("})", err(kInvalidMessage), false},
      {"a name that is not text", "team", R"({"op":"invoke","name":7})", err(kInvalidMessage),
       false},
      {"an event name with a blank", "team", R"({"op":"listen","event":"a b"})",
       err(kInvalidEventName), false},
      {"an event name past 128 characters", "team",
       R"({"op":"emit","event":")" + std::string(129, 'e') + R"("})", err(kInvalidEventName),
       false},
      {"a message past 8 MiB", "team",
       R"({"op":"emit","event":"art","payload":")" + std::string(kMaxMessageBytes, 'x') + R"("})",
       err(kInvalidMessage), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // calls_ keeps counting across the cases, so each one compares against its own starting value.
    const int before = calls_;
    EXPECT_EQ(shell_.page_message(c.label, c.text), c.reply);
    EXPECT_EQ(calls_ > before, c.reaches_handler);
  }
}

TEST_F(PageChannelTest, APageThatLeftTheAppIsRefusedEverything) {
  // Only the app_page flag changes; team keeps its entry in the access list. The refusals below
  // therefore come from the page having left, not from missing rights.
  ASSERT_TRUE(shell_.update_window("team", [](fake::FakeWindow& w) { w.app_page = false; }));
  for (const char* text : {R"({"op":"invoke","name":"art_state"})",
                           R"({"op":"listen","event":"art"})", R"({"op":"close"})"}) {
    SCOPED_TRACE(text);
    // The refusal text names the call, so the message is parsed here to get the same name through
    // call_name, whether it is a command or one of the shell's own operations.
    auto message = parse_message(text);
    ASSERT_TRUE(message);
    EXPECT_EQ(shell_.page_message("team", text), err(refusal_text("team", call_name(*message))));
  }
  // The direct route has to refuse as well, or the flag would guard only messages that arrive as
  // text.
  EXPECT_EQ(shell_.page_invoke("team", "art_state", Json::object()).error(),
            refusal_text("team", "art_state"));
  EXPECT_EQ(calls_, 0);
  // The close was refused too, so the window is still there.
  EXPECT_TRUE(shell_.has_window("team"));
}

TEST_F(PageChannelTest, AListenerCapBoundsTheEventsOnePageMayHoldUs) {
  // Distinct names e0, e1 and so on, because a repeated name would not use up another place.
  for (size_t i = 0; i < kMaxListenedEvents; ++i) {
    ASSERT_EQ(
        shell_.page_message("team", R"({"op":"listen","event":"e)" + std::to_string(i) + R"("})"),
        ok(nullptr));
  }
  EXPECT_EQ(shell_.page_message("team", R"({"op":"listen","event":"one-more"})"),
            err(kTooManyListeners));
  // e7 was registered in the loop, so it is accepted although the page is at the cap: a known name
  // has to be recognised before the cap is applied.
  EXPECT_EQ(shell_.page_message("team", R"({"op":"listen","event":"e7"})"), ok(nullptr))
      << "listening again holds nothing new";
  EXPECT_EQ(shell_.window("team")->listening.size(), kMaxListenedEvents);
}

TEST_F(PageChannelTest, EventsReachOnlyThePagesListeningAsOneAsciiLiteral) {
  ASSERT_EQ(shell_.page_message("team", R"({"op":"listen","event":"art"})"), ok(nullptr));
  // The payload mixes what could break a script literal: a closing script tag, the line separator
  // U+2028 and a double quote.
  const Json payload = {{"name", "</script>\u2028\"x"}};
  shell_.emit("art", payload);
  shell_.emit("space-changed", nullptr);  // nobody listens
  shell_.emit("bad name", nullptr);       // never delivered
  auto team = shell_.evals_for("team");
  // One script for three emits: the event nobody listens to and the one with a blank in its name
  // leave nothing behind.
  ASSERT_EQ(team.size(), 1u);
  EXPECT_EQ(team[0].script, delivery_script("art", payload));
  // Read as unsigned char on purpose. Where char is signed, a byte such as 0xE2 would be negative
  // and pass the comparison.
  for (unsigned char c : team[0].script) EXPECT_LT(c, 0x80) << "the script is ASCII only";
  // The raw string is six plain characters, a backslash followed by u2028, so this looks for the
  // escape and not for the separator itself.
  EXPECT_NE(team[0].script.find(R"(\u2028)"), std::string::npos);
  EXPECT_TRUE(shell_.evals_for("stage").empty());

  // A page's own emit reaches every listening page, the sender's too.
  shell_.clear_evals();
  EXPECT_EQ(shell_.page_message("team", R"({"op":"emit","event":"art","payload":1})"), ok(nullptr));
  ASSERT_EQ(shell_.evals_for("team").size(), 1u);
  EXPECT_EQ(shell_.evals_for("team")[0].script, delivery_script("art", 1));
}

TEST_F(PageChannelTest, CloseEndsTheCallersWindowOnly) {
  EXPECT_EQ(shell_.page_message("team", R"({"op":"close"})"), ok(nullptr));
  // The reply arrives before the window goes: closing is queued, and the window disappears when
  // the posted tasks run.
  shell_.run_posted();
  EXPECT_FALSE(shell_.has_window("team"));
  EXPECT_TRUE(shell_.has_window("stage"));
  // team still has the right to close, so the answer names the missing window and is not a
  // refusal.
  EXPECT_EQ(shell_.page_message("team", R"({"op":"close"})"), err("window not found: team"));
}

}  // namespace
}  // namespace bw::platform::channel
