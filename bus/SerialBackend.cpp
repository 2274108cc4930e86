#include "bus/SerialBackend.h"

#include <algorithm>
#include <chrono>

int64_t steadyClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int comPortNumber(const std::string& portName)
{
    if (portName.size() < 4 || portName.size() > 6 || portName.compare(0, 3, "COM") != 0)
        return -1;
    if (portName.size() > 4 && portName[3] == '0')
        return -1;
    int n = 0;
    for (size_t i = 3; i < portName.size(); ++i) {
        const char c = portName[i];
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string comListForNames(const std::vector<std::string>& comNames)
{
    std::vector<int> numbers;
    for (const std::string& name : comNames) {
        const int com = comPortNumber(name);
        if (com > 0)
            numbers.push_back(com);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string list;
    for (int com : numbers) {
        if (!list.empty())
            list += ',';
        list += "COM" + std::to_string(com);
    }
    return list;
}
