#include "app/run.h"

int main(int argc, char** argv) { return quorvane::app::run(argc, argv); }
