#include <cstdio>

int main() {
    std::puts("d73-sim: not ready yet");
    return 1;
}
