/*
 * Passes requests to a server inside the process, whose replies come back through the game's
 * mailbox. SendMsg dispatches a request and then schedules the receive callback that polls for the
 * reply; ServeLine takes the same path from a line of JSON but pops the reply itself. The server
 * gets its store path when the client is made, so a path set later has no effect until Destroy and
 * a new GetMe.
 */
#include "NetClient.h"

#include <cstdlib>
#include <string>

#include "GameInfo.h"
#include "NetMessage.h"
#include "StoreFile.h"
#include "engine/base/JsonText.h"
#include "engine/base/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

namespace {

CNetClient* gpClient = nullptr;
std::string gstrStorePath;

std::string Compact(const Json::Value& v) { return qe::writeJsonCompact(v); }

bool Parse(const std::string& text, Json::Value& out)
{
    std::string errors;
    return qe::parseJson(text, out, errors);
}

std::string ErrorLine(const std::string& what)
{
    Json::Value e;
    e["error"] = what;
    return Compact(e);
}

} // namespace

CNetClient::CNetClient() : mpServer(new CProcessMsg(StorePath(), GameTables(), GameMailbox())) {}

CProcessMsg::TableSource CNetClient::GameTables()
{
    // g_pGameinfo is looked up at each call, not captured, so the client can be made before the
    // game info exists; until then tables come back null.
    return [](E_CSV_TABLE id) { return g_pGameinfo ? g_pGameinfo->GetTable(id) : nullptr; };
}

// The sink takes over the reply's reference: it goes on to the mailbox, or without game info is
// released here, as nobody else would do it.
CProcessMsg::ReplySink CNetClient::GameMailbox()
{
    return [](int type, CNetMessage* reply) {
        if (g_pGameinfo)
            g_pGameinfo->PushMessage(type, reply);
        else
            reply->release();
    };
}

CNetClient::~CNetClient() { mpServer->release(); }

// After Destroy the next call makes a new client, yet the exit handler is registered only once,
// because the static is initialised on the first pass alone.
CNetClient* CNetClient::GetMe()
{
    if (!gpClient) {
        gpClient = new CNetClient();
        // A clean exit closes the store, which folds its log back in and removes the
        // -wal and -shm files; a killed process leaves them for the next start.
        static const bool kClosesAtExit = std::atexit(&CNetClient::Destroy) == 0;
        (void)kClosesAtExit;
    }
    return gpClient;
}

void CNetClient::SetStorePath(const std::string& path) { gstrStorePath = path; }

std::string CNetClient::StorePath() { return gstrStorePath.empty() ? CStoreFile::DefaultPath() : gstrStorePath; }

void CNetClient::Destroy()
{
    if (gpClient) gpClient->release();
    gpClient = nullptr;
}

void CNetClient::SendMsg(int type, const char* text, qe::Ref* target, qe::ScheduleFn receive)
{
    if (qe::Trace::isOpen()) {
        Json::Value event;
        event["event"] = "request";
        event["type"] = type;
        Json::Value body;
        // Text that does not parse is traced as a plain string, so the trace shows it all the
        // same.
        event["body"] = text && Parse(text, body) ? body : Json::Value(text ? text : "");
        qe::Trace::write(event);
    }
    mpServer->Dispatch(type, text ? text : "");
    // Without a target or a callback nothing polls, and the caller has to pop the reply, as
    // ServeLine does.
    if (target && receive) {
        qe::Director::getInstance()->getScheduler()->schedule(receive, target, kPollInterval, false);
    }
}

std::string CNetClient::ServeLine(const std::string& line)
{
    Json::Value in;
    if (!Parse(line, in) || !in.isObject()) return ErrorLine("a line must be one JSON object {\"type\":T,\"body\":B}");
    const Json::Value& type = in["type"];
    if (!type.isInt() || type.asInt() < 0 || type.asInt() >= NETP_COUNT) {
        return ErrorLine("\"type\" must be a request type, 0 to " + std::to_string(NETP_COUNT - 1));
    }
    const Json::Value& body = in["body"];
    std::string text;
    if (body.isObject()) {
        text = Compact(body);
    } else if (body.isString()) {
        text = body.asString();
        // The server reads a request up to its first NUL: what follows would be dropped
        // unseen, so such a body is refused whole.
        if (text.find('\0') != std::string::npos)
            return "{\"type\":" + std::to_string(type.asInt()) + ",\"reply\":{\"b_result\":false}}";
    } else {
        return ErrorLine("\"body\" must be an object or a string");
    }
    const int t = type.asInt();
    GetMe()->SendMsg(t, text.c_str(), nullptr, nullptr);
    // Written by hand to keep "type" first.
    std::string out = "{\"type\":" + std::to_string(t) + ",\"reply\":";
    if (CNetMessage* reply = g_pGameinfo->PopMessage(t, nullptr, nullptr)) {
        Json::Value r;
        // A reply that is not JSON goes out as a JSON string, which keeps the whole line
        // parseable.
        out += Compact(Parse(reply->mstrData, r) ? r : Json::Value(reply->mstrData));
        reply->release();
    } else {
        out += "null";
    }
    return out + "}";
}
