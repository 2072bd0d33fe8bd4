#include "ui/start_up.h"

int main(int argc, char **argv) { return KivroMain(argc, argv); }
