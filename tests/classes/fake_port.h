// The ui port of these tests: the scripted port, installed for the test's scope, with the
// wait notices listed in order.
#pragma once

#include "support/scriptedport.h"

#include <QString>
#include <vector>

struct FakePort final : tez::ui::ScriptedPort {
    tez::ui::PortScope scope{*this};

    std::vector<QString> waits() const {
        std::vector<QString> out;
        for (const Said &s : said())
            if (s.kind == Said::Kind::Wait || s.kind == Said::Kind::WaitFor) out.push_back(s.text);
        return out;
    }
};
