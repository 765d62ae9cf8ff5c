"""A UDP relay on loopback that counts the datagrams an agent receives.

Requests go from the relay's own port to the agent, answers back to whoever
asked last; one client at a time is enough for counting a walk.
"""

import selectors
import socket
import threading


class CountingRelay:
    def __init__(self, agent_port):
        self.agent = ("127.0.0.1", agent_port)
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.requests = 0
        self.answers = 0
        self._client = None
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    @property
    def address(self):
        return f"127.0.0.1:{self.port}"

    def reset(self):
        with self._lock:
            self.requests = 0
            self.answers = 0

    def counts(self):
        with self._lock:
            return self.requests, self.answers

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(timeout=5)
        self.front.close()
        self.back.close()

    def _run(self):
        sel = selectors.DefaultSelector()
        sel.register(self.front, selectors.EVENT_READ)
        sel.register(self.back, selectors.EVENT_READ)
        while not self._stop.is_set():
            for key, _ in sel.select(timeout=0.1):
                if key.fileobj is self.front:
                    data, self._client = self.front.recvfrom(65535)
                    with self._lock:
                        self.requests += 1
                    self.back.sendto(data, self.agent)
                else:
                    data, _ = self.back.recvfrom(65535)
                    with self._lock:
                        self.answers += 1
                    if self._client is not None:
                        self.front.sendto(data, self._client)
        sel.close()
