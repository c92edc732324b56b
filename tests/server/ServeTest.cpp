// quorel-tool serve as a player's support would run it, on the built resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <json/reader.h>

#include "ServerHarness.h"

namespace {

// Runs serve on `store` with `input` on its standard input; one string per output line.
std::vector<std::string> Serve(const std::string& store, const std::string& input, const TempDir& dir)
{
    // Both variables are optional: without the first the tool is looked for in the current folder,
    // and without the second no --resources is passed.
    const char* bin = std::getenv("QUOREL_BINARY_DIR");
    const char* res = std::getenv("QUOREL_RESOURCES");
    std::string in = dir.File("in.txt");
    // The temporary stream closes at the end of the statement, so the input is complete on disk
    // before the tool starts.
    std::ofstream(in) << input;
    // popen in "r" mode connects only the output, so input comes from a file. Stderr goes to a
    // file as well, which keeps messages out of the answer lines and lets a failure show them.
    std::string cmd = std::string(bin ? bin : ".") + "/quorel-tool serve --db '" + store + "'" +
                      (res ? std::string(" --resources '") + res + "'" : "") + " < '" + in + "' 2>'" +
                      dir.File("err.txt") + "'";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    // The empty list then fails the size check in the calling test.
    if (!p) return lines;
    char buf[65536];
    // One call reads at most 65535 characters, so an answer must be shorter than that to come back
    // as a single entry.
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    // 0 means that the tool ended normally with exit code 0; reaching the end of its input is not
    // an error.
    EXPECT_EQ(pclose(p), 0) << std::ifstream(dir.File("err.txt")).rdbuf();
    return lines;
}

Json::Value Parse(const std::string& line)
{
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(line, v)) << line;
    return v;
}

TEST(Serve, LoginCreatesThePlayerOnceAndFindsItAgain)
{
    TempDir dir;
    const std::string store = dir.File("s.db");
    auto first = Serve(store, "{\"type\":0,\"body\":{\"n_ss_id\":42}}\n", dir);
    ASSERT_EQ(first.size(), 1u);
    // Compared as text, because parsing would lose the order of the fields.
    EXPECT_EQ(first[0].rfind("{\"type\":0,\"reply\":", 0), 0u) << first[0];
    Json::Value r = Parse(first[0])["reply"];
    ASSERT_TRUE(r["b_result"].asBool());
    const Json::Value& weapons = r["v_equip_data"];
    ASSERT_GE(weapons.size(), 1u);
    for (Json::ArrayIndex k = 0; k < weapons.size(); ++k) {
        EXPECT_EQ(weapons[k]["n_slot_no"].asInt(), static_cast<int>(k));
        // Json::Value compares the type too, so this wants the number 1, and `true` would not
        // pass.
        EXPECT_EQ(weapons[k]["b_fitted"], Json::Value(1));
    }
    auto second = Serve(store, "{\"type\":0,\"body\":{\"n_ss_id\":42}}\n", dir);
    ASSERT_EQ(second.size(), 1u);
    // The second run is a new process on the same store. Comparing the whole reply shows that
    // logging in again neither made another player nor changed what the first one has.
    EXPECT_EQ(Parse(second[0])["reply"], r);
}

TEST(Serve, EveryLineGetsOneAnswer)
{
    TempDir dir;
    // Nesting deeper than the JSON reader allows, as a request text and as a whole line.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // As a quoted text the deep nesting is only a string, so the line parses and the server
    // refuses the body. As a raw body it makes the line itself unreadable, which gives an "error"
    // and no reply.
    auto out = Serve(dir.File("s.db"),
                     "{\"type\":7,\"body\":{}}\n" // before Login
                     "{\"type\":0,\"body\":{\"n_ss_id\":5}}\n"
                     "{\"type\":1,\"body\":\"{\\\"n_star_num\\\":\"}\n" // a body that does not parse
                     "{\"type\":2,\"body\":{\"b_ret_val\":false,\"n_money\":5}}\n"
                     "{\"type\":8,\"body\":{}}\n"
                     "{\"type\":3,\"body\":\"" +
                         deep +
                         "\"}\n"
                         "not json\n{\"type\":12,\"body\":{}}\n{\"type\":1}\n"
                         "{\"type\":3,\"body\":" +
                         deep + "}\n",
                     dir);
    // Answers keep the order of the input, so out[i] belongs to line i. A null reply means that
    // the request was taken but nothing was posted for it.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], "{\"type\":7,\"reply\":{\"b_result\":false}}");
    EXPECT_TRUE(Parse(out[1])["reply"]["b_result"].asBool());
    EXPECT_EQ(out[2], "{\"type\":1,\"reply\":{\"b_result\":false}}");
    EXPECT_EQ(out[3], "{\"type\":2,\"reply\":null}");
    EXPECT_EQ(out[4], "{\"type\":8,\"reply\":null}");
    EXPECT_EQ(out[5], "{\"type\":3,\"reply\":{\"b_result\":false}}");
    for (int i = 6; i < 10; ++i) EXPECT_TRUE(Parse(out[i]).isMember("error")) << out[i];
}

TEST(Serve, ABodyWithTextAfterANulOrAnyCommentIsRefused)
{
    TempDir dir;
    // The second line needs its length spelled out, as a string made from a bare literal would end
    // at the NUL: 48 characters, the NUL, 13 more and the line feed make 63.
    auto out =
        Serve(dir.File("s.db"),
              "{\"type\":0,\"body\":{\"n_ss_id\":5}}\n"
                  // A raw NUL in the line: the reader would stop there and credit 5 coins.
                  + std::string("{\"type\":2,\"body\":{\"b_ret_val\":true,\"n_money\":5}}\0{\"n_money\":9}\n", 63) +
                  // The server would read up to the NUL and credit 5 coins.
                  "{\"type\":2,\"body\":\"{\\\"b_ret_val\\\":true,\\\"n_money\\\":5}\\u0000{\\\"n_money\\\":9}\"}\n"
                  "{\"type\":2,\"body\":\"{\\\"b_ret_val\\\":true,\\\"n_money\\\":5 /* x */}\"}\n"
                  "{\"type\":2 /* x */,\"body\":{\"b_ret_val\":true,\"n_money\":5}}\n"
                  "{\"type\":2,\"body\":{\"b_ret_val\":true,\"n_money\":0}} // x\n"
                  "{\"type\":2,\"body\":{\"b_ret_val\":true,\"n_money\":0}}\n",
              dir);
    ASSERT_EQ(out.size(), 7u);
    const Json::Value login = Parse(out[0])["reply"];
    ASSERT_TRUE(login["b_result"].asBool());
    EXPECT_TRUE(Parse(out[1]).isMember("error")) << out[1];
    // Here the line is valid JSON and only the quoted body is bad, so the refusal is a reply. A
    // NUL or comment in the line itself gives an "error".
    EXPECT_EQ(out[2], "{\"type\":2,\"reply\":{\"b_result\":false}}");
    EXPECT_EQ(out[3], "{\"type\":2,\"reply\":{\"b_result\":false}}");
    EXPECT_TRUE(Parse(out[4]).isMember("error")) << out[4];
    EXPECT_TRUE(Parse(out[5]).isMember("error")) << out[5];
    // Nothing was credited.
    EXPECT_EQ(Parse(out[6])["reply"]["n_money"], login["n_money"]);
}

} // namespace
