#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small SMTP server on 127.0.0.1 in a thread of the test, whose answer to each connection
// follows a script, so retries across several connections can be tested. Connections are
// served one at a time; each is bounded to a few seconds.
class CLoopbackSmtpServer {
public:
    enum class Behaviour {
        Accept,           // the whole dialogue, 250 to the data
        RefuseRecipient,  // 550 to RCPT: refused for good
        DeferRecipient,   // 451 to RCPT: refused for now
        Hang,             // greets, then reads and answers nothing (until the test ends it)
        Drop,             // close right after the greeting
    };

    // Connection n (from 0) gets script[n]; later ones get `afterScript`. `dataDelayMs` delays
    // every 250 to the data.
    explicit CLoopbackSmtpServer(std::vector<Behaviour> script, Behaviour afterScript = Behaviour::Accept,
                                 int dataDelayMs = 0);
    ~CLoopbackSmtpServer();
    CLoopbackSmtpServer(const CLoopbackSmtpServer&) = delete;
    CLoopbackSmtpServer& operator=(const CLoopbackSmtpServer&) = delete;

    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }
    // The recipients of every accepted mail, in order.
    std::vector<std::string> Delivered() const;

private:
    void Serve();
    void Handle(int fd, Behaviour behaviour);

    std::vector<Behaviour> m_script;
    Behaviour m_afterScript;
    int m_dataDelayMs;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_delivered;
    std::thread m_thread;
};
