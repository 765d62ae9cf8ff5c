// smdhost: plays the monitoring host from a shell (being written).
int main() { return 0; }
