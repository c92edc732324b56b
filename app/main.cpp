// Desktop host; grows the window, input and flags.
#include <cstdio>

int main()
{
    std::puts("quorel");
    return 0;
}
