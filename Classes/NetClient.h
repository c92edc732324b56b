#pragma once

#include <string>

#include "ProcessMsg.h"
#include "engine/base/Ref.h"

// The message client: hands each request to the local server at once and polls the
// sender's receive callback every 0.2 s until it takes the reply from the mailbox.
class CNetClient : public qe::Ref {
public:
    static constexpr float kPollInterval = 0.2f;

    // The one client, made with its server (and the store) on first use.
    static CNetClient* GetMe();
    // Where the store lives, for tools that serve a given file; must come before the
    // first GetMe. Empty means the writable folder.
    static void SetStorePath(const std::string& path);
    // The store the client uses or will use.
    static std::string StorePath();
    // Ends the one client and its connection (tests and tools that need a fresh start).
    static void Destroy();
    // What the game gives its server: the game-wide table cache and mailbox.
    static CProcessMsg::TableSource GameTables();
    static CProcessMsg::ReplySink GameMailbox();

    void SendMsg(int type, const char* text, qe::Ref* target, qe::ScheduleFn receive);
    template <class T>
    void SendMsg(int type, const std::string& text, T* target, void (T::*receive)(float))
    {
        SendMsg(type, text.c_str(), target, receive ? qe::scheduleFn(receive) : nullptr);
    }

    CProcessMsg* GetServer() const { return mpServer; }

    // One line of the serve protocol: {"type":T,"body":B} in, {"type":T,"reply":R} out (R
    // null when the handler posts none), {"error":"..."} for a line that is not such an
    // object. B is an object sent as its compact text, or a string sent as it stands.
    static std::string ServeLine(const std::string& line);

private:
    CNetClient();
    ~CNetClient() override;

    CProcessMsg* mpServer = nullptr;
};
