// Draws -Wunused-variable and -Wshadow=local, which the project's own code
// may not, and must still build.
#include "velunor/fixture/answer.hpp"

int main() {
  int unused = 0;
  int answer = velunor::fixture::answer();
  {
    int answer = 1;
    (void)answer;
  }
  return answer == 42 ? 0 : 1;
}
