// Linked with every object of one layer's library and only the layers below it: a call from that
// layer into one above it is an undefined reference here.
int main() {
    return 0;
}
