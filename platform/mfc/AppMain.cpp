// The entry of a program built on the class library: the application object does the rest.
#include <afxwin.h>

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
