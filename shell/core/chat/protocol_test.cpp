/*
 * Checks the chat protocol layer against exact text. The request builders, through
 * serialize_request, must produce byte-for-byte lines. read_response must accept well-formed lines
 * and refuse each malformed one with a precise error string. debug_form and the param_* look-ups
 * must render and fall back as their declarations say. Because every check compares whole strings,
 * a change in member order, null handling, escaping or error wording fails here. The id check asks
 * for canonical version 4 form and no repeats over a sample.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/chat/protocol.h"
#include "core/chat/uuid.h"

namespace tessel {
namespace {

// Used only on requests whose text is all valid UTF-8, so serialisation is expected to succeed for
// each of them.
std::string line(const Json& request) { return serialize_request(request).value(); }

// Pins the wire order and the defaults: absent optionals in init become explicit nulls,
// send_message without a model takes kDefaultChatModel, and an update with no icon writes an empty
// string rather than null.
TEST(ChatProtocolRequests, WriteEveryParameterInOrderWithNullsAndDefaults) {
  StartChatSessionArgs init{"doc1", "Título", "hi", "m1", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  SendChatMessageArgs bare{"s1", "a\nb", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Every optional is set here, so the filled encoding of each member, including the attachment
  // array, is checked as well as the null one.
  SendChatMessageArgs full{"s1", "x", "m2", "/dir", std::vector<FileAttachment>{{"image/png", "QUJD"}}, "plan"};
  struct Case {
    Json request;
    const char* want;
  } cases[] = {
      {make_init_session_request(init, "init-1"),
       R"({"jsonrpc":"2.0","method":"init_session","params":{"document_public_id":"doc1","document_title":"Título",)"
       R"("message":"hi","model":"m1","user_provided_directory":null,"session_id":null,"attachments":null,)"
       R"("permission_mode":null},"id":"init-1"})"},
      {make_send_message_request(bare, "r1"),
       R"({"jsonrpc":"2.0","method":"send_message","params":{"session_id":"s1","message":"a\nb",)"
       R"("model":"claude-sonnet-4-5-20250929","user_provided_directory":null,"attachments":null,)"
       R"("permission_mode":null},"id":"r1"})"},
      {make_send_message_request(full, "r2"),
       R"({"jsonrpc":"2.0","method":"send_message","params":{"session_id":"s1","message":"x","model":"m2",)"
       R"("user_provided_directory":"/dir","attachments":[{"media_type":"image/png","data":"QUJD"}],)"
       R"("permission_mode":"plan"},"id":"r2"})"},
      {make_update_document_request({"s1", "body", std::nullopt}, "r3"),
       R"({"jsonrpc":"2.0","method":"update_document","params":{"session_id":"s1","document_content":"body",)"
       R"("emoji_icon":""},"id":"r3"})"},
      {make_tool_result_request({"s1", "tool-7", Json::parse(R"({"success":true,"n":[1]})")}, "r4"),
       R"({"jsonrpc":"2.0","method":"tool_result","params":{"session_id":"s1","request_id":"tool-7",)"
       R"("result":{"success":true,"n":[1]}},"id":"r4"})"},
      {make_cancel_request("s1", "r5"),
       R"({"jsonrpc":"2.0","method":"cancel_request","params":{"session_id":"s1"},"id":"r5"})"},
      {make_stop_session_request("s1"),
       R"({"jsonrpc":"2.0","method":"stop_session","params":{"session_id":"s1"},"id":"stop-s1"})"},
  };
  for (auto& c : cases) EXPECT_EQ(line(c.request), c.want);
}

// Byte 0xff can never occur in UTF-8, so this session id makes serialisation fail; only the phrase
// is matched, not the whole message.
TEST(ChatProtocolRequests, TextThatIsNotUtf8CannotBeSerialised) {
  auto r = serialize_request(make_cancel_request("bad\xff", "r"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("invalid UTF-8"), std::string::npos) << r.error();
}

// Control characters, characters outside the Basic Multilingual Plane, the extreme 64-bit
// integers, empty containers and escaped keys must all come out exactly as Json::dump writes them.
TEST(ChatProtocolRequests, SerialiseExactlyAsTheJsonLibraryDoes) {
  const char* docs[] = {
      R"({"a":"quote \" backslash \\ slash / tab \t nl \n cr \r bs \b ff \f nul \u0000 us \u001f del \u007f"})",
      R"({"u":"héllo ✓ 😀","n":[1,-2,3.5,1e300,0.1,18446744073709551615,-9223372036854775808],"b":[true,false,null]})",
      R"({"nested":{"empty_obj":{},"empty_arr":[],"deep":[[{"k":[{}]}]]},"z":"","keys \n too":1})",
  };
  for (const char* d : docs) {
    Json v = Json::parse(d);
    EXPECT_EQ(serialize_request(v).value(), v.dump()) << d;
  }
}

// The pattern fixes the version digit at 4 and the variant digit to 8, 9, a or b; 200 ids with no
// repeat tests distinctness, not the quality of the randomness.
TEST(ChatProtocolIds, AreCanonicalDistinctVersion4Uuids) {
  std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, canonical)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// A member the struct does not know ("extra") is ignored, and "id":null reads as an absent id.
TEST(ChatProtocolReader, AcceptsWellFormedLines) {
  auto r = read_response(R"({"jsonrpc":"2.0","method":"stream_chunk","params":{"chunk":"x"},"id":null,"extra":1})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->method, "stream_chunk");
  EXPECT_FALSE(r->id.has_value());
  EXPECT_EQ((*r->params)["chunk"], "x");

  r = read_response(R"({"jsonrpc":"2.0","id":"a","error":{"code":-32603,"message":"boom","data":{}}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->error->code, -32603);
  EXPECT_EQ(r->error->message, "boom");

  // Only the type of "jsonrpc" is checked, so "1" passes; explicit nulls for result, error and
  // params all leave them absent.
  r = read_response(R"({"jsonrpc":"1","id":"a","result":null,"error":null,"params":null})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->result || r->error || r->params);

  // Both ends of the 32-bit range are accepted; one past either end is refused in the next test.
  r = read_response(R"({"jsonrpc":"2.0","error":{"code":2147483647,"message":""}})");
  EXPECT_TRUE(r.ok());
  r = read_response(R"({"jsonrpc":"2.0","error":{"code":-2147483648,"message":""}})");
  EXPECT_TRUE(r.ok());
}

// Each case pins the exact error text, so rewording the reader or reordering its checks breaks
// this test. The deep line nests 200 arrays, above kMaxJsonDepth of 128, and must fail on depth
// rather than on syntax. Text after the object, whether a second object or stray characters, is
// refused as trailing input.
TEST(ChatProtocolReader, RefusesMalformedLinesWithTheirOwnReason) {
  std::string deep = R"({"jsonrpc":"2.0","params":)" + std::string(200, '[') + std::string(200, ']') + "}";
  const std::string parse = "[json.exception.parse_error.101] parse error at line 1, column ";
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"not json", parse + "2: syntax error while parsing value - invalid literal; last read: 'no'"},
      {"[1,2]", "invalid type: array, expected struct JsonRpcResponse"},
      {R"("text")", "invalid type: string, expected struct JsonRpcResponse"},
      {R"({"method":"stream_chunk","params":{}})", "missing field `jsonrpc`"},
      {R"({"jsonrpc":2,"method":"x"})", "invalid type for `jsonrpc`: integer, expected a string"},
      {R"({"jsonrpc":"2.0","id":5,"result":{}})", "invalid type for `id`: integer, expected a string"},
      {R"({"jsonrpc":"2.0","method":7,"params":{}})", "invalid type for `method`: integer, expected a string"},
      {R"({"jsonrpc":"2.0","id":"a","error":{"code":"x","message":"m"}})",
       "invalid type for `code`: string, expected an i32"},
      {R"({"jsonrpc":"2.0","id":"a","error":{"code":1.5,"message":"m"}})",
       "invalid type for `code`: floating point number, expected an i32"},
      {R"({"jsonrpc":"2.0","id":"a","error":{"code":2147483648,"message":"m"}})",
       "invalid value for `code`: 2147483648, expected an i32"},
      {R"({"jsonrpc":"2.0","id":"a","error":{"code":-2147483649,"message":"m"}})",
       "invalid value for `code`: -2147483649, expected an i32"},
      {R"({"jsonrpc":"2.0","id":"a","error":{"message":"m"}})", "missing field `code`"},
      {R"({"jsonrpc":"2.0","id":"a","error":{"code":1}})", "missing field `message`"},
      {R"({"jsonrpc":"2.0","id":"a","error":"oops"})",
       "invalid type for `error`: string, expected a JsonRpcError object"},
      {R"({"jsonrpc":"2.0","id":"a","result":1} {"jsonrpc":"2.0"})",
       parse + "39: syntax error while parsing value - unexpected '{'; expected end of input"},
      {R"({"jsonrpc":"2.0","id":"a","result":1}x)",
       parse + "38: syntax error while parsing value - invalid literal; last read: '1}x'; expected end of input"},
      {deep, "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    auto r = read_response(c.line);
    ASSERT_FALSE(r.ok()) << c.line;
    EXPECT_EQ(r.error(), c.error) << c.line;
  }
}

TEST(ChatProtocolDebugForm, RendersLikeADebugPrint) {
  EXPECT_EQ(debug_form(std::nullopt), "None");
  EXPECT_EQ(debug_form(std::string("init-1")), R"(Some("init-1"))");
  EXPECT_EQ(debug_form(std::string("a\"b\\c\nd\x01")), R"(Some("a\"b\\c\nd\u{1}"))");
}

// A numeric session_id, a string "done" and a null tool_input each take their default; an array as
// params gives every look-up its default.
TEST(ChatProtocolParams, WrongTypesAndMissingMembersTakeDefaults) {
  Json p = Json::parse(R"({"session_id":5,"chunk":"c","done":"yes","tool_input":null})");
  EXPECT_EQ(param_string(p, "session_id", "unknown"), "unknown");
  EXPECT_EQ(param_string(p, "chunk"), "c");
  EXPECT_FALSE(param_bool(p, "done"));
  EXPECT_EQ(param_value(p, "tool_input"), Json::object());
  Json arr = Json::array({1});
  EXPECT_EQ(param_string(arr, "session_id", "unknown"), "unknown");
  EXPECT_EQ(param_value(arr, "tool_input"), Json::object());
}

}  // namespace
}  // namespace tessel
