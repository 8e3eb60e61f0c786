// Decoding of the connection parameters, in both forms, with the texts the page relies on.
#include <gtest/gtest.h>

#include "ssh/connect_params.h"
#include "ssh/ssh_commands.h"

namespace quorvane::ssh {
namespace {

// Feeds JSON to the connection parameter decoder and checks the values, the defaults and the error
// texts. The tests of accepted input call read_connect_params directly, while the error cases go
// through decode_error, which wraps the JSON as the `params` argument of the command and returns
// the full message. On success it returns the word "decoded", so a case that expects an error
// fails visibly when its input is accepted. Objects are read by field name and arrays by position,
// and both forms share the same defaults.
std::string decode_error(const Json& params) {
    // Through the command layer, so the whole text the page sees is checked.
    auto args = command::decode<SshConnectArgs>("ssh_connect", command::Payload{Json{{"params", params}}});
    return args ? std::string("decoded") : args.error();
}

TEST(ConnectParams, RequiredFieldsAloneTakeEveryDefault) {
    auto p = read_connect_params(Json::parse(R"({"host":"h","user":"u","auth":"key"})"));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->host, "h");
    EXPECT_EQ(p->port, 22);
    EXPECT_EQ(p->term, "xterm-256color");
    EXPECT_EQ(p->cols, 80u);
    EXPECT_EQ(p->rows, 24u);
    // One expectation covers all the optional fields: a single one holding a value, even an empty
    // string, makes it fail.
    EXPECT_FALSE(p->password || p->key_path || p->passphrase || p->server_id || p->jump_server_id || p->startup || p->cwd);
    EXPECT_TRUE(p->forwards.empty() && p->env.empty());
    EXPECT_FALSE(p->apply_quor_preset || p->shell_integration);
}

TEST(ConnectParams, ValuesAreTakenAsSent) {
    // Nothing is tidied up: the spaces around the host stay, zero columns are accepted, and an
    // empty password is a value, distinct from none. A null keyPath counts as not given, and the
    // unknown key "colour" is ignored. Forwards and env entries may each be an object or an array,
    // even mixed in one list.
    auto p = read_connect_params(Json::parse(
        R"({"host":" h ","user":"u","auth":"password","password":"","port":65535,"cols":0,"rows":0,"colour":[1,{}],)"
        R"("keyPath":null,"forwards":[{"localPort":8080,"remoteHost":"db","remotePort":5432},[1,"x",2]],)"
        R"("env":[{"key":"A","value":"1"},["B","2"]],"applyQuorPreset":true,"shellIntegration":true,"jumpServerId":"j"})"));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->host, " h ");
    EXPECT_EQ(p->port, 65535);
    EXPECT_EQ(p->password, std::optional<std::string>(""));
    EXPECT_FALSE(p->key_path);
    EXPECT_EQ(p->cols, 0u);
    ASSERT_EQ(p->forwards.size(), 2u);
    EXPECT_EQ(p->forwards[0].remoteHost, "db");
    EXPECT_EQ(p->forwards[1].remotePort, 2);
    ASSERT_EQ(p->env.size(), 2u);
    EXPECT_EQ(p->env[1].value, "2");
    EXPECT_TRUE(p->apply_quor_preset && p->shell_integration);
    EXPECT_EQ(p->jump_server_id, std::optional<std::string>("j"));
}

TEST(ConnectParams, ArrayFormTakesValuesByPosition) {
    // The order is host, port, user, auth, so the port has to be written here to reach the user,
    // although the object form may leave it out. Positions after the last value take their
    // defaults.
    auto p = read_connect_params(Json::parse(R"(["h",2222,"u","key"])"));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->host, "h");
    EXPECT_EQ(p->port, 2222);
    EXPECT_EQ(p->user, "u");
    EXPECT_EQ(p->auth, "key");
    EXPECT_EQ(p->term, "xterm-256color");
}

TEST(ConnectParams, DecodingErrorsCarryTheExactTexts) {
    const std::string prefix = "invalid args `params` for command `ssh_connect`: ";
    struct Case {
        const char* params;
        std::string error;
    };
    // For short arrays the number is the zero-based position of the first required value that is
    // absent, not the array's length: ["h"] gives 2 because the port at position 1 has a default
    // and the user at 2 has none. With both user and auth of the wrong type, the error is about
    // auth's 6, although user is written first. Numbers and strings are not converted, and null is
    // refused where a field has a default but is not optional, as with term.
    const Case cases[] = {
        {R"({"host":"h","user":"u"})", "missing field `auth`"},
        {R"({"auth":"key"})", "missing field `host`"},
        {R"({"host":"h","user":"u","auth":"key","port":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"host":"h","user":"u","auth":"key","port":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"host":"h","user":"u","auth":"key","port":"22"})", "invalid type: string \"22\", expected u16"},
        {R"({"host":"h","user":"u","auth":"key","port":22.5})", "invalid type: floating point `22.5`, expected u16"},
        {R"({"host":"h","user":"u","auth":"key","cols":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"host":"h","user":"u","auth":"key","term":null})", "invalid type: null, expected a string"},
        {R"({"host":"h","user":"u","auth":"key","forwards":null})", "invalid type: null, expected a sequence"},
        {R"({"host":"h","user":"u","auth":"key","forwards":[{"localPort":1,"remoteHost":"x"}]})", "missing field `remotePort`"},
        {R"({"host":"h","user":"u","auth":"key","applyQuorPreset":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"host":"h","user":"u","auth":"key","applyQuorPreset":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"host":"h","user":5,"auth":6})", "invalid type: integer `6`, expected a string"},
        {R"("h")", "invalid type: string \"h\", expected struct ConnectParams"},
        {R"([])", "invalid length 0, expected struct ConnectParams with 18 elements"},
        {R"(["h"])", "invalid length 2, expected struct ConnectParams with 18 elements"},
        {R"(["h",22])", "invalid length 2, expected struct ConnectParams with 18 elements"},
        {R"(["h",22,"u"])", "invalid length 3, expected struct ConnectParams with 18 elements"},
        {R"(["h",22,"u","key",null,null,null,null,"xterm",80,24,null,null,false,null,[],[],false,1])",
         "invalid length 19, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(decode_error(Json::parse(c.params)), prefix + c.error);
    }
    // The same array without its nineteenth value decodes, which shows that the extra element
    // alone caused the last error above.
    EXPECT_EQ(decode_error(Json::parse(R"(["h",22,"u","key",null,null,null,null,"xterm",80,24,null,null,false,null,[],[],false])")),
              "decoded");
}

TEST(ConnectParams, MissingParamsKeyIsTheCommandLayersText) {
    // The payload has no `params` key at all, which gives a different text after the same prefix
    // than a `params` value of the wrong shape.
    auto args = command::decode<SshConnectArgs>("ssh_connect", command::Payload{Json::object()});
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error(), "invalid args `params` for command `ssh_connect`: command ssh_connect missing required key params");
}

}  // namespace
}  // namespace quorvane::ssh
